#pragma once
// The edits the timeline makes while a clip's end is dragged: trimming a
// source clip's edge within its take, and the length of a slide or a hold.
// Trims merge into one undo step while the drag lasts.

#include <cstddef>
#include <cstdint>

namespace palvoro {

struct EditorState;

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

}  // namespace edits
}  // namespace palvoro
