#include "editor/src/state/edits/recording_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_picture_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

std::vector<Slice> split_at_takes(std::span<const Slice> slices, std::span<const TakeSpan> takes) {
  std::vector<double> starts;
  for (const auto& t : takes) starts.push_back(t.source_start_ms);
  std::sort(starts.begin(), starts.end());
  std::vector<Slice> out;
  out.reserve(slices.size());
  for (const Slice& slice : slices) {
    if (!slice.is_source()) {
      out.push_back(slice);
      continue;
    }
    Slice rest = slice;
    bool first = true;
    for (double at : starts) {
      if (!(at > rest.source_start_ms + 1e-6 && at < rest.source_end_ms - 1e-6)) continue;
      Slice piece = rest;
      piece.source_end_ms = at;
      out.push_back(piece);
      rest.source_start_ms = at;
      // The join into the piece belongs to the first piece only.
      if (first) rest.transition.reset();
      first = false;
    }
    out.push_back(std::move(rest));
  }
  return out;
}

void sync_recording_length(EditorState& s) {
  s.project.source_duration_ms = s.recording.duration_s * 1000;
  auto split = split_at_takes(s.project.slices, s.take_spans());
  if (split != s.project.slices) s.project.slices = std::move(split);
  clips::sync(s.clips, s.project.slices);
}

void refresh_recording_lists(EditorState& s) {
  s.audio_sources.clear();
  s.placeholder_sessions.clear();
  auto metadata = Metadata::read(s.project.recording);
  if (!metadata) return;
  for (const Session& session : metadata->sessions) {
    for (const AudioTrackInfo& track : session.audio_tracks) {
      if (std::find(s.audio_sources.begin(), s.audio_sources.end(), track.kind) == s.audio_sources.end()) {
        s.audio_sources.push_back(track.kind);
      }
    }
    if (session.placeholder) s.placeholder_sessions.push_back(session.index);
  }
  std::sort(s.audio_sources.begin(), s.audio_sources.end());
}

std::string part_label(const Project& project, std::span<const TakeSpan> takes,
                       std::span<const std::uint64_t> placeholders, std::uint64_t id) {
  for (const TakeLabel& l : project.takes) {
    if (l.id == id && !l.name.empty()) return l.name;
  }
  const auto placeholder = [&](std::uint64_t i) {
    return std::find(placeholders.begin(), placeholders.end(), i) != placeholders.end();
  };
  // Parts are counted among those that still exist: a take recorded again
  // gave its place to its retake.
  const auto redone = [&](std::uint64_t i) {
    return std::any_of(takes.begin(), takes.end(), [&](const TakeSpan& t) { return t.retake_of == i; });
  };
  std::vector<std::uint64_t> ids;
  for (const TakeSpan& t : takes) {
    if (!placeholder(t.id) && !redone(t.id)) ids.push_back(t.id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::uint64_t n = 0;
  if (const auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) {
    n = static_cast<std::uint64_t>(it - ids.begin()) + 1;
  } else {
    const auto below = static_cast<std::uint64_t>(
        std::count_if(placeholders.begin(), placeholders.end(), [&](std::uint64_t i) { return i < id; }));
    n = id + 1 > below ? id + 1 - below : 1;
  }
  return "Part " + std::to_string(n);
}

std::string part_label(const EditorState& s, std::uint64_t session_index) {
  return part_label(s.project, s.take_spans(), s.placeholder_sessions, session_index);
}

std::vector<AudioTrackState> audio_track_states(const EditorState& s) {
  std::vector<AudioTrackState> out;
  for (AudioKind kind : s.audio_sources) {
    const unsigned track = kind == AudioKind::Microphone ? 0 : kind == AudioKind::System ? 1 : 2;
    AudioTrackState state{kind};
    const auto key = track_key(track);
    for (const auto& t : s.project.audio_tracks) {
      if (t.kind == key) state = AudioTrackState{kind, t.volume, t.muted, t.preset};
    }
    out.push_back(state);
  }
  return out;
}

int take_presence(const EditorState& s, std::uint64_t take_id) {
  const auto takes = s.take_spans();
  const auto it = std::find_if(takes.begin(), takes.end(), [&](const TakeSpan& t) { return t.id == take_id; });
  if (it == takes.end()) return 0;
  double covered = 0;
  for (const Slice& slice : s.project.slices) {
    if (!slice.is_source()) continue;
    covered += std::max(0.0, std::min(slice.source_end_ms, it->source_end_ms) -
                                 std::max(slice.source_start_ms, it->source_start_ms));
  }
  if (covered < 1) return 0;
  if (covered >= (it->source_end_ms - it->source_start_ms) - 1) return 2;
  return 1;
}

Result<StillPosition> still_at_playhead(const EditorState& s, double t) {
  if (s.slice_preview) return fail("Finish previewing the take before capturing a frame");
  const auto& slices = s.project.slices;
  const double total = timeline::total_ms(slices);
  if (!std::isfinite(t) || t < 0 || t > total) return fail("Choose a position inside the video");
  if (t == total) t = std::max(t - 0.001, 0.0);
  const auto placed = timeline::placed_slices(slices);
  const auto at = std::find_if(placed.begin(), placed.end(),
                               [&](const PlacedSlice& p) { return p.start_ms <= t && t < p.end_ms(); });
  if (at == placed.end()) return fail("Move the playhead onto recorded footage first");
  const Slice& slice = at->slice;
  double recording = 0;
  if (slice.is_slide()) {
    return fail("Move the playhead onto recorded footage first; a slide is not a recording frame");
  } else if (slice.is_hold()) {
    const auto near = timeline::source_ms_near(slices, t);
    if (!near) return fail("There is no recorded video beside this hold");
    recording = *near;
  } else {
    const double scale = slice.time_scale > 0 ? slice.time_scale : 1.0;
    recording = (t - at->start_ms) / scale + slice.source_start_ms;
  }
  const bool recorded = std::any_of(s.recording.sessions.begin(), s.recording.sessions.end(), [&](const SessionSpan& p) {
    return p.start * 1000 <= recording && recording < (p.start + p.length) * 1000;
  });
  if (!recorded) return fail("There is no recorded video at this position");
  const auto clip = s.clips.id_at(at->index);
  if (!clip) return fail("The recording clip changed");
  return StillPosition{*clip, t, recording};
}

Status use_frame_on_slide(EditorState& s, std::uint64_t slide_id, bool after, const std::filesystem::path& picture) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail("The slide no longer exists");
  const SlideTemplate kind = slide->template_;
  if (kind != SlideTemplate::Image && kind != SlideTemplate::TextImage && kind != SlideTemplate::BeforeAfter) {
    return fail("Use current frame is available on Image, Split and Before / After slides");
  }
  return set_slide_picture(s, slide_id, after, picture);
}

}  // namespace palvoro::edits
