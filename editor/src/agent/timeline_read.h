#pragma once
// The timeline read tool: the open project at a glance, in playback seconds,
// with the ids, click numbers and word indexes the edit tool takes and the
// revision it compares against.

#include <optional>

#include "editor/src/agent/replies.h"

namespace palvoro {
namespace timeline {
class Layout;
}
struct TimeRange;
struct ZoomItem;
struct Mask;
struct NarrationClip;
struct NormalizedClick;
struct LabelledClick;
struct Slice;
struct PlacedSlice;
}  // namespace palvoro

namespace palvoro::agents {

// Argument "include_words" (true adds every word of the cut).
Reply get_timeline(const EditorState* state, const json::Value& args);

// Adds the playback span to an entry: "start" and "end", or null times and
// "cut": true when nothing of the item plays. A value that is not an object
// is returned as it was.
json::Value merge_playback(json::Value entry, const std::optional<TimeRange>& span);
// The span that shows a source range on the laid-out slice list: the first shown
// range's start to the last one's end.
std::optional<TimeRange> source_span(const timeline::Layout& layout, double from_ms, double to_ms);

// round(v × 1000) / 1000; null when not finite.
json::Value three_decimals(double v);

// A placed clip's editor id (or null) and its output span.
json::Value clip_playback_entry(const EditorState& state, const PlacedSlice& placed);

json::Value zoom_entry(const ZoomItem& zoom, const timeline::Layout& layout);
json::Value mask_entry(const Mask& mask, const timeline::Layout& layout);
// A narration line with its text, length, speech state and where it plays.
json::Value narration_entry(const NarrationClip& line, const timeline::Layout& layout);
// None when the click lies in a cut part. Positions are the recording's
// input pixels; `labelled` adds what the click hit ("on"), a right click and
// typing that followed it.
std::optional<json::Value> describe_click(const timeline::Layout& layout, std::size_t index, const NormalizedClick& click,
                                          double input_width, double input_height, const LabelledClick* labelled);

}  // namespace palvoro::agents
