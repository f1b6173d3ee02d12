#include "editor/src/timeline/queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compositor/src/overlays/keys.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/presenter_lookup.h"
#include "project/src/camera_takes.h"
#include "project/src/presenter.h"
#include "project/src/speaker_notes/takes.h"

namespace palvoro::timeline {
namespace {

KeyClass typing_class(std::int64_t code) {
  switch (keys::class_of(code)) {
    case keys::KeyClass::Character: return KeyClass::Character;
    case keys::KeyClass::Space: return KeyClass::Space;
    case keys::KeyClass::Return: return KeyClass::Return;
    case keys::KeyClass::Delete: return KeyClass::Delete;
    case keys::KeyClass::Tab: return KeyClass::Tab;
    case keys::KeyClass::Navigation: return KeyClass::Navigation;
    case keys::KeyClass::Escape: return KeyClass::Escape;
    case keys::KeyClass::Function: return KeyClass::Function;
    case keys::KeyClass::Other: break;
  }
  return KeyClass::Other;
}

TypingKeyPress typing_press(const KeyPress& k) {
  TypingKeyPress p;
  p.time_ms = k.time_ms;
  p.key_class = typing_class(k.key_code);
  for (const std::string& m : k.modifiers) {
    if (m == "command") p.modifiers.command = true;
    else if (m == "control") p.modifiers.control = true;
    else if (m == "option") p.modifiers.option = true;
    else if (m == "shift") p.modifiers.shift = true;
  }
  return p;
}

bool inside(const std::vector<std::pair<double, double>>& spans, double t) {
  return std::any_of(spans.begin(), spans.end(), [t](const auto& s) { return s.first <= t && t < s.second; });
}

const SlideItem* slide_item(const EditorState& s, std::uint64_t id) {
  for (const SlideItem& it : s.project.slides)
    if (it.id == id) return &it;
  return nullptr;
}

bool full_screen_by_default(const SlideItem& it) {
  return it.template_ == SlideTemplate::Title || it.template_ == SlideTemplate::EndCard;
}

// The layout on recorded video at t, else the look's default.
CameraLayout recorded_layout_at(const EditorState& s, double t) {
  const CameraLayout base = s.style.camera.default_layout;
  const auto src = timeline::shows_recording_at(s.live_slices(), t);
  if (!src) return base;
  return camera_layout_at(s.project.camera_layouts, *src).value_or(base);
}

}  // namespace

TypingOptions typing_options() { return TypingOptions{1500, 8, 2000, 150, 300, 3}; }

std::vector<TypingRun> typing_runs(const EditorState& s, QueryCache& cache) {
  const QueryCache::TypingKeys at{s.edit_revision, s.project.dismissed_suggestions.size(), s.recording.keys.size(),
                                  s.session_number};
  if (cache.typing_at != at) {
    std::vector<TypingKeyPress> presses;
    presses.reserve(s.recording.keys.size());
    for (const KeyPress& k : s.recording.keys) presses.push_back(typing_press(k));
    std::vector<double> clicks;
    clicks.reserve(s.recording.clicks.size());
    for (const NormalizedClick& c : s.recording.clicks) clicks.push_back(c.t * 1000);
    cache.typing = typing::suggestions(presses, clicks, typing_options(), s.project.slices, s.project.dismissed_suggestions);
    cache.typing_at = at;
  }
  return cache.typing;
}

std::vector<Restart> restarts(const EditorState& s, QueryCache& cache) {
  const std::vector<TakeSpan> takes = s.take_spans();
  const QueryCache::RestartKeys at{s.edit_revision, s.transcript_revision, s.project.dismissed_suggestions.size(),
                                   takes.size(), s.session_number};
  if (cache.restarts_at == at) return cache.restarts;
  std::vector<Restart> found = edits::open_restarts(s);
  if (s.transcript && !found.empty()) {
    for (const TakeSpan& take : takes) {
      const auto notes = s.speaker_notes.find(take.id);
      if (notes == s.speaker_notes.end()) continue;
      auto in_take = [&](const Restart& r) {
        return take.source_start_ms <= r.cut_start_ms && r.cut_start_ms < take.source_end_ms;
      };
      std::vector<Restart> group;
      std::vector<Restart> rest;
      for (Restart& r : found) (in_take(r) ? group : rest).push_back(std::move(r));
      if (!group.empty()) takes::keep_scripted_takes(group, s.transcript->words, SpeakerNotes::parse(notes->second));
      for (Restart& r : group) rest.push_back(std::move(r));
      found = std::move(rest);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Restart& a, const Restart& b) { return timeline::total_less(a.cut_start_ms, b.cut_start_ms); });
  cache.restarts = std::move(found);
  cache.restarts_at = at;
  return cache.restarts;
}

std::optional<Restart> restart_by_key(const EditorState& s, QueryCache& cache, const std::string& key) {
  for (const Restart& r : restarts(s, cache))
    if (r.key == key) return r;
  return std::nullopt;
}

std::vector<std::pair<double, double>> presenter_spans(const EditorState& s, QueryCache& cache) {
  const std::pair<std::uint64_t, std::uint64_t> at{s.edit_revision, s.session_number};
  if (cache.presenter_at == at) return cache.presenter;
  std::vector<std::pair<double, double>> spans;
  const std::span<const Slice> slices = s.project.slices;
  if (s.style.camera.presenter) {
    const std::string& look = s.style.camera.presenter->look_id;
    const auto placed = narration::presenter_clips(s.project.narration, slices, presenter_folders(s), look);
    for (const auto& [clip, start] : placed) {
      const double len = std::isfinite(clip.meta.duration_ms) ? std::max(clip.meta.duration_ms, 0.0) : 0.0;
      if (std::isfinite(start)) spans.emplace_back(start, start + len);
    }
  }
  const auto pieces = camera_takes::source_spans(s.project.camera_takes);
  for (const OutputSegment& seg : camera_takes::map_to_output(pieces, slices))
    if (seg.span.piece.slide && seg.out_end > seg.out_start) spans.emplace_back(seg.out_start, seg.out_end);
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<double, double>> joined;
  for (const auto& sp : spans) {
    if (!joined.empty() && sp.first <= joined.back().second) joined.back().second = std::max(joined.back().second, sp.second);
    else joined.push_back(sp);
  }
  cache.presenter = std::move(joined);
  cache.presenter_at = at;
  return cache.presenter;
}

CameraLayout camera_layout_at_time(const EditorState& s, QueryCache& cache, double t) {
  if (!std::isfinite(t)) return s.style.camera.default_layout;
  if (auto slide = timeline::slide_at(s.live_slices(), t); slide && !slide->ref.hold) {
    if (const SlideItem* it = slide_item(s, slide->ref.id)) {
      if (!inside(presenter_spans(s, cache), t)) return CameraLayout::Hidden;
      if (it->camera) return *it->camera;
      if (full_screen_by_default(*it)) return CameraLayout::Fullscreen;
    }
  }
  return recorded_layout_at(s, t);
}

std::vector<PresenterLayoutSpan> presenter_layout_spans(const EditorState& s, QueryCache& cache) {
  const auto spans = presenter_spans(s, cache);
  std::vector<PresenterLayoutSpan> out;
  if (spans.empty()) return out;
  for (const PlacedSlice& p : timeline::placed_slices(s.live_slices())) {
    if (!p.slice.is_slide()) continue;
    const SlideItem* it = slide_item(s, p.slice.slide->id);
    if (!it) continue;
    CameraLayout layout = CameraLayout::Hidden;
    if (it->camera) layout = *it->camera;
    else if (full_screen_by_default(*it)) layout = CameraLayout::Fullscreen;
    else layout = recorded_layout_at(s, p.start_ms);
    const double a0 = p.start_ms, b0 = p.start_ms + p.slice.slide->len_ms;
    for (const auto& [a, b] : spans)
      if (std::max(a0, a) < std::min(b0, b)) out.push_back({std::max(a0, a), std::min(b0, b), layout});
  }
  std::stable_sort(out.begin(), out.end(), [](const PresenterLayoutSpan& x, const PresenterLayoutSpan& y) {
    return timeline::total_less(x.start_ms, y.start_ms);
  });
  return out;
}

}  // namespace palvoro::timeline
