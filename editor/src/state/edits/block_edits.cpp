#include "editor/src/state/edits/block_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {
namespace {

bool finite_span(double a, double b) { return std::isfinite(a) && std::isfinite(b) && b > a; }

// The recording times an output span shows: its start on the later slice of
// a boundary, its end on the earlier one.
std::optional<std::pair<double, double>> source_span_of(const EditorState& s, double from_ms, double to_ms) {
  if (!finite_span(from_ms, to_ms)) return std::nullopt;
  const auto slices = s.live_slices();
  const auto a = timeline::shows_recording_at(slices, from_ms);
  if (!a) return std::nullopt;
  const double b = source_time_at(slices, to_ms).value_or(*a + (to_ms - from_ms));
  if (!(b - *a >= 1)) return std::nullopt;
  return std::pair{*a, b};
}

// An output span in the base of an item: ms from its slide's start when it
// sits on one (the slide under the start or the middle, cut at its end),
// else recording time.
std::optional<std::pair<double, double>> item_span_of(const EditorState& s, std::optional<std::uint64_t> slide_id,
                                                      double start_ms, double end_ms) {
  if (!finite_span(start_ms, end_ms)) return std::nullopt;
  if (!slide_id) return source_span_of(s, start_ms, end_ms);
  const auto slices = s.live_slices();
  std::optional<SlideAt> slide = timeline::slide_at(slices, start_ms);
  if (!slide || slide->ref.id != *slide_id) slide = timeline::slide_at(slices, (start_ms + end_ms) / 2);
  if (!slide || slide->ref.id != *slide_id) return std::nullopt;
  const double a = std::max(start_ms - slide->start, 0.0);
  const double b = std::min(end_ms, slide->end) - slide->start;
  if (!(b > a)) return std::nullopt;
  return std::pair{a, b};
}

}  // namespace

std::uint64_t add_zoom_at(EditorState& s, double from_ms, double to_ms) {
  if (!finite_span(from_ms, to_ms) || to_ms - from_ms < 1) return 0;
  const auto place = zoom_span_for(s, from_ms, to_ms);
  if (!place) return 0;
  return add_zoom(s, place->slide, place->start_ms, place->end_ms);
}

void set_zoom_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms, bool resize) {
  if (!finite_span(start_ms, end_ms)) return;
  auto list = s.project.zooms;
  auto it = std::find_if(list.begin(), list.end(), [&](const ZoomItem& z) { return z.id == id; });
  if (it == list.end()) return;
  const auto span = item_span_of(s, it->slide, start_ms, end_ms);
  if (!span) return;
  const auto [a, b] = *span;
  if (!(b > a) || (a == it->source_start_ms && b == it->source_end_ms)) return;
  it->source_start_ms = a;
  it->source_end_ms = b;
  commit(s, resize ? "Resize zoom" : "Move zoom", ProjectChange::zooms(s.project, std::move(list)));
}

std::uint64_t add_callout(EditorState& s, double from_ms, double to_ms) {
  if (s.slice_preview || !finite_span(from_ms, to_ms)) return 0;
  const auto note = note_span_at(s.project.slices, from_ms, s.project.source_duration_ms);
  if (!note) return 0;
  const auto span = item_span_of(s, note->slide, from_ms, to_ms);
  const double end = span ? std::max(span->second, note->start_ms + 600) : note->end_ms;
  return add_note_callout(s, NoteSpan{note->start_ms, end, note->slide}, from_ms);
}

void set_callout_output_span(EditorState& s, std::uint64_t id, double start_ms, double end_ms, bool resize) {
  const auto it = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                               [&](const Callout& c) { return c.id == id; });
  if (it == s.project.callouts.end()) return;
  const auto span = item_span_of(s, it->slide, start_ms, end_ms);
  if (!span) return;
  if (std::abs(span->first - it->source_start_ms) < 0.5 && std::abs(span->second - it->source_end_ms) < 0.5) return;
  edit_callout(s, id, resize ? "Callout length" : "Move callout", [&](Callout& c) {
    c.source_start_ms = span->first;
    c.source_end_ms = span->second;
  });
}

std::uint64_t add_loupe(EditorState& s, double from_ms, double to_ms) {
  const auto span = source_span_of(s, from_ms, to_ms);
  if (!span) return 0;
  const std::uint64_t id = s.project.next_zoom_id++;
  MagnifierItem loupe = loupe_at(id, span->first, span->second);
  loupe.source_end_ms = span->second;
  auto list = s.project.magnifiers;
  list.push_back(loupe);
  set_magnifiers(s, "Add loupe", std::move(list));
  seal_unless_grouped(s);
  s.select_item(SelectionKind::Loupe, id);
  return id;
}

std::uint64_t add_mask(EditorState& s, double from_ms, double to_ms) {
  const auto span = source_span_of(s, from_ms, to_ms);
  if (!span) return 0;
  const std::uint64_t id = s.project.next_zoom_id++;
  const double frame_w = std::max(s.recording.video_width, 1.0);
  const double frame_h = std::max(s.recording.video_height, 1.0);
  Mask mask = masks::new_mask(id, s.project.masks, MaskKind::Blur, span->first, span->second,
                              MaskRect::centered(350, 80, frame_w, frame_h));
  set_masks(s, "Add mask", masks::upsert(s.project.masks, mask));
  seal_unless_grouped(s);
  s.select_item(SelectionKind::Mask, id);
  return id;
}

void move_loupe(EditorState& s, std::uint64_t id, double source_start_ms, double source_end_ms) {
  if (!finite_span(source_start_ms, source_end_ms)) return;
  auto list = s.project.magnifiers;
  auto it = std::find_if(list.begin(), list.end(), [&](const MagnifierItem& l) { return l.id == id; });
  if (it == list.end() || (it->source_start_ms == source_start_ms && it->source_end_ms == source_end_ms)) return;
  it->source_start_ms = source_start_ms;
  it->source_end_ms = source_end_ms;
  set_magnifiers(s, "Move loupe", std::move(list));
}

void move_mask(EditorState& s, std::uint64_t id, double source_start_ms, double source_end_ms) {
  if (!finite_span(source_start_ms, source_end_ms)) return;
  auto list = s.project.masks;
  auto it = std::find_if(list.begin(), list.end(), [&](const Mask& m) { return m.id == id; });
  if (it == list.end() || (it->source_start_ms == source_start_ms && it->source_end_ms == source_end_ms)) return;
  it->source_start_ms = source_start_ms;
  it->source_end_ms = source_end_ms;
  set_masks(s, "Move mask", std::move(list));
}

}  // namespace palvoro::edits
