/*
 * Keeps markers in recording time, finds false starts to jump to and stores track volumes. Times
 * from the playhead or a drag are output times, mapped through the slices to the recording before
 * a marker is stored; marker_time goes the other way. The marker edits and dismiss_restart commit
 * a new list and then seal, so each is its own undo step outside a group. set_track_volume does
 * not seal, and next_restart moves only the playhead and the selection.
 */
#include "editor/src/state/edits/marker_edits.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "project/src/suggestions.h"

namespace palvoro::edits {

// Removed markers stay in the list under their own origin and are not counted: three entries with
// one removed give "Marker 3".
std::string next_marker_label(std::span<const Marker> markers) {
  const auto shown = std::count_if(markers.begin(), markers.end(),
                                   [](const Marker& m) { return m.origin != MarkerOrigin::Removed; });
  return fmt::format("Marker {}", shown + 1);
}

namespace {

// The key is what stored settings are matched by; the name goes into the undo label.
struct Track {
  std::string_view key;
  std::string_view name;
};
// Tracks 0, 1 and 2; any other number is the device track.
constexpr Track kTracks[] = {{"microphone", "Microphone"}, {"system", "System audio"}, {"externalDevice", "Device audio"}};

// The cap keeps the index inside the table: track 7 reads entry 2.
const Track& track_of(unsigned track) { return kTracks[std::min(track, 2u)]; }

}  // namespace

std::string_view track_key(unsigned track) { return track_of(track).key; }

std::string_view track_name(unsigned track) { return track_of(track).name; }

std::vector<AudioTrackSettings> tracks_with_volume(std::vector<AudioTrackSettings> tracks, std::string_view key,
                                                   double volume, bool muted) {
  // An existing entry keeps its preset and changes only volume and mute; a track without one gets
  // a new entry with no preset.
  auto it = std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrackSettings& t) { return t.kind == key; });
  if (it == tracks.end()) {
    tracks.push_back(AudioTrackSettings{std::string(key), volume, muted, TrackPreset::None});
  } else {
    it->volume = volume;
    it->muted = muted;
  }
  return tracks;
}

std::optional<std::size_t> next_restart_index(std::span<const Restart> restarts, std::span<const Slice> slices,
                                              double playhead_ms) {
  const timeline::Layout layout(slices);
  std::optional<std::size_t> first_shown;
  for (std::size_t i = 0; i < restarts.size(); ++i) {
    auto at = layout.try_source_to_output_ms(restarts[i].cut_start_ms);
    // A restart whose start the edit no longer shows has no output time and cannot be jumped to.
    if (!at) continue;
    if (!first_shown) first_shown = i;
    // The 1 ms margin steps past the restart just visited. With restarts at 1000 and 5000, a
    // playhead at 1000 goes to 5000, and one at 5000 wraps round to 1000.
    if (*at > playhead_ms + 1) return i;
  }
  return first_shown;
}

std::optional<std::uint64_t> add_marker(EditorState& s) {
  // A marker marks the recording: on a slide, the recording shown next to
  // it, so that the marker shows on the ruler (at source time 0 it could
  // stand where the edit shows nothing).
  const auto slices = s.live_slices();
  auto source = timeline::shows_recording_at(slices, s.playhead_ms);
  if (!source) source = timeline::source_ms_near(slices, s.playhead_ms);
  if (!source) return std::nullopt;
  const double at = std::max(0.0, *source);
  // One spot holds one marker: asking again where one stands adds nothing.
  for (const Marker& m : s.project.markers)
    if (m.origin != MarkerOrigin::Removed && std::fabs(m.source_ms - at) < kSameMarkerSpotMs) return m.id;
  // Marker ids come from the project's next_zoom_id counter. It advances only after the check
  // above, so asking again at a marked spot uses up no id.
  const std::uint64_t id = s.project.next_zoom_id++;
  Marker marker;
  marker.id = id;
  marker.label = next_marker_label(s.project.markers);
  marker.source_ms = at;
  marker.origin = MarkerOrigin::User;
  commit(s, "Add marker", ProjectChange::markers(s.project, markers::upsert(s.project.markers, marker)));
  seal_unless_grouped(s);
  return id;
}

bool rename_marker(EditorState& s, std::uint64_t id, std::string_view name) {
  std::vector<Marker> list = markers::rename(s.project.markers, id, name);
  // The helper reports no outcome; an equal list stands for both an unknown id and an unchanged
  // name.
  if (list == s.project.markers) return false;
  commit(s, "Rename marker", ProjectChange::markers(s.project, std::move(list)));
  seal_unless_grouped(s);
  return true;
}

bool move_marker(EditorState& s, std::uint64_t id, double output_ms) {
  const auto slices = s.live_slices();
  auto source = timeline::shows_recording_at(slices, output_ms);
  if (!source) source = timeline::source_ms_near(slices, output_ms);
  if (!source) return false;
  std::vector<Marker> list = markers::move_to(s.project.markers, id, *source);
  if (list == s.project.markers) return false;
  commit(s, "Move marker", ProjectChange::markers(s.project, std::move(list)));
  seal_unless_grouped(s);
  return true;
}

std::optional<double> marker_time(const EditorState& s, bool forward) {
  const double t = s.playhead_ms;
  std::optional<double> nearest;
  for (const auto& m : markers::in_output_order(s.project.markers, s.live_slices())) {
    if (!(forward ? m.output_ms > t + 1 : m.output_ms < t - 1)) continue;
    // Keeps the closest match on the chosen side, whatever order the markers come in. With markers
    // at 1000, 4000 and 9000 and the playhead at 4000, forward gives 9000 and back gives 1000.
    if (!nearest || (forward ? m.output_ms < *nearest : m.output_ms > *nearest)) nearest = m.output_ms;
  }
  return nearest;
}

std::vector<Restart> open_restarts(const EditorState& s) {
  if (!s.transcript) return {};
  std::vector<TimeRange> kept;
  for (const auto& slice : s.project.slices) {
    // Only recording pieces still in the edit go to the detector; holds and slides are left out.
    if (slice.is_source()) kept.push_back({slice.source_start_ms, slice.source_end_ms});
  }
  std::vector<double> cut_times;
  for (const auto& take : s.take_spans()) cut_times.push_back(take.source_start_ms);
  return detect_restarts(s.transcript->words, kept, cut_times, s.transcript->language,
                         s.project.dismissed_suggestions, RestartOptions{});
}

std::optional<Restart> next_restart(EditorState& s) {
  const auto restarts = open_restarts(s);
  // Both the choice and the jump target use the project's own slices, not the live ones. The
  // preview is ended before the playhead is set, and nothing changes when no restart is found.
  auto index = next_restart_index(restarts, s.project.slices, s.playhead_ms);
  if (!index) return std::nullopt;
  const Restart& r = restarts[*index];
  const double at = timeline::source_to_output_ms(s.project.slices, r.cut_start_ms);
  s.end_take_preview();
  s.set_playhead_clamped(at);
  if (!r.cut_words.empty()) {
    // The restart's words become the selection, so selected items and the text caret are cleared
    // first.
    s.selected = SelectedItem{};
    s.multi_selection.clear();
    s.text_caret.reset();
    const std::size_t words = s.transcript ? s.transcript->words.size() : 0;
    const std::size_t first = r.cut_words.front(), last = r.cut_words.back();
    // Keeps the word range inside the transcript: with 100 words, 98..103 becomes 98..99. When
    // both ends lie past the last word, the selection is cleared.
    if (std::min(first, last) < words) {
      s.word_selection = WordRange{std::min(first, words - 1), std::min(last, words - 1)};
    } else {
      s.word_selection.reset();
    }
  }
  return r;
}

void dismiss_restart(EditorState& s, std::string_view key) {
  commit(s, "Dismiss restart",
         ProjectChange::dismissed_suggestions(s.project,
                                              suggestions::dismissed_with(s.project.dismissed_suggestions, key)));
  seal_unless_grouped(s);
}

bool set_track_volume(EditorState& s, unsigned track, double volume, bool muted) {
  // A label that is already pending wins, so a caller can name the step itself.
  if (!s.pending_label) s.pending_label = std::string(track_name(track)) + " volume";
  // A volume that is not a finite number keeps the one stored.
  const auto key = track_key(track);
  if (!std::isfinite(volume)) {
    auto it = std::find_if(s.project.audio_tracks.begin(), s.project.audio_tracks.end(),
                           [&](const AudioTrackSettings& t) { return t.kind == key; });
    // A track with no stored entry falls back to 1.0. The mute flag is applied even when the
    // volume is not usable.
    volume = it == s.project.audio_tracks.end() ? 1.0 : it->volume;
  }
  // Calls apply_change directly because commit would overwrite a label the caller had set.
  s.apply_change(ProjectChange::audio_tracks(s.project, tracks_with_volume(s.project.audio_tracks, key, volume, muted)),
                 s.now_ms());
  return true;
}

}  // namespace palvoro::edits
