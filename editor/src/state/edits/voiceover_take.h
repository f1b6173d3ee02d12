#pragma once
// A recorded voiceover becoming takes on the timeline: placed where it was
// spoken, cut at the slide joins it crosses so that each slide keeps its
// part of the voice, with the slides lengthened or cut where the recording
// waited on them, all one undo step ("Record voiceover").

#include <cstdint>
#include <span>
#include <string>

#include "project/src/slides/operations.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::voiceover_record {

// A slide that waited beyond its end (positive ms) or was cut short (negative).
using SlideWait = slides::SlideExtra;

// The take of `file` (its usable length `duration_ms`; its first sample
// belongs at output time `anchor_ms`; the recording started at playhead
// `start_playhead_ms`), selected afterwards. False, changing nothing, when
// less than 100 ms remain after the lead-in or it would start at or after
// the end of the timeline. Its undo step is named `label`.
bool add_take(EditorState& s, const std::string& file, double duration_ms, double anchor_ms, double start_playhead_ms,
              std::span<const SlideWait> waits, bool split, const std::string& label = "Record voiceover");

}  // namespace palvoro::voiceover_record
