#pragma once
// The edits the timeline makes by hand: trimming a source clip's edge
// within its take, the length of a slide or a hold, a track's volume line
// and the music volume (these merge into one undo step while a drag lasts),
// and the blade's cut of several items at one time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "project/src/voiceover.h"
#include "project/src/volume.h"

namespace palvoro {

struct EditorState;
struct SelectedItem;

namespace edits {

// Moves one edge of a source clip to a source time ("Trim clip"), within
// what its take and the other clips leave it; at least 50 ms stays. Slides,
// holds, indices past the list and an open part preview change nothing.
void trim_clip(EditorState& s, std::size_t index, bool end_edge, double source_ms);
// A slide's length (1000..3600000 ms); the slide becomes fixed-length in the
// same step ("Slide length").
void set_slide_length(EditorState& s, std::uint64_t slide_id, double ms);
// Every reference to a held frame gets the length (250..60000 ms, "Hold length").
void set_hold_length(EditorState& s, std::uint64_t hold_id, double ms);
// A track's volume line replaced by `points`, under `label` unless a label
// is already pending; no points removes the line.
void set_volume_line(EditorState& s, VolumeTrack track, std::vector<VolumePoint> points, const std::string& label);
// The voiceover take with this id becomes `take` (its volume held to 0..2,
// and, when it is not on a slide, its anchor to the recording), under
// `label` unless a label is already pending; an unknown id changes nothing.
void replace_voiceover(EditorState& s, std::uint64_t id, VoiceoverTake take, const std::string& label);
// The style's music volume, unclamped.
void set_music_volume(EditorState& s, const std::string& label, double volume);
// Cuts every listed item at output time t as one step, each as a split at
// the playhead would (so an item closer to its edge than that allows stays
// whole); the selection and the playhead are kept. Returns the kind of each
// item cut ("clip", "zoom", "narration line", ...). A narration line is
// split in two with its words; while a slide preview is open nothing is cut.
std::vector<std::string> cut_items_at(EditorState& s, std::span<const SelectedItem> keys, double t);
// The narration line split at output time t, "Split narration line": it
// keeps the words before t, and a new line (no audio yet) takes the rest
// from t on. Refused within 1 ms of its ends, off the timeline, or with
// fewer than two words.
bool split_narration_line(EditorState& s, std::uint64_t id, double t);

}  // namespace edits
}  // namespace palvoro
