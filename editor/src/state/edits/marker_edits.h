#pragma once
// Markers, restarts and track volumes: a user marker at the playhead, the
// nearest marker ahead or behind, jumping to the next false start, dismissing
// one, and the volume of the three recorded tracks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/audio_tracks.h"
#include "project/src/markers.h"
#include "project/src/transcript/restarts.h"

namespace palvoro {

struct EditorState;

namespace edits {

// "Marker " and the count of markers not removed, plus one.
std::string next_marker_label(std::span<const Marker> markers);
// The track's key ("microphone", "system", "externalDevice") and name.
std::string_view track_key(unsigned track);
std::string_view track_name(unsigned track);
std::vector<AudioTrackSettings> tracks_with_volume(std::vector<AudioTrackSettings> tracks, std::string_view key,
                                                   double volume, bool muted);
// The restart to jump to from the playhead: the first more than 1 ms ahead,
// else the first shown at all.
std::optional<std::size_t> next_restart_index(std::span<const Restart> restarts, std::span<const Slice> slices,
                                              double playhead_ms);

// Markers closer than this in recording time stand at one spot.
inline constexpr double kSameMarkerSpotMs = 1.0;

// A user marker at the playhead (on a slide: at the recording shown next to
// it); where a marker stands already, its id and no new step; none when the
// edit shows no recording to mark.
std::optional<std::uint64_t> add_marker(EditorState& s);
// The output time of the nearest marker after (or before) the playhead, more
// than 1 ms away; none when there is none that way.
std::optional<double> marker_time(const EditorState& s, bool forward);
// The marker's name, trimmed of white space, as one step "Rename marker";
// false when no marker has the id or the name is unchanged.
bool rename_marker(EditorState& s, std::uint64_t id, std::string_view name);
// The marker moved to the recording the edit shows at output time
// `output_ms` (on a slide: the recording next to it), as one step "Move
// marker"; false when no marker has the id, the edit shows no recording
// there, or the marker stands there already.
bool move_marker(EditorState& s, std::uint64_t id, double output_ms);
// The restarts the transcript holds that nobody dismissed, in their order.
std::vector<Restart> open_restarts(const EditorState& s);
std::optional<Restart> next_restart(EditorState& s);
void dismiss_restart(EditorState& s, std::string_view key);
bool set_track_volume(EditorState& s, unsigned track, double volume, bool muted);

}  // namespace edits
}  // namespace palvoro
