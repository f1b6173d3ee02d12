#pragma once
// How one clip of the clips lane looks, and the tip that follows the
// pointer while a clip's end is dragged. Painting only; no input.

#include <cstdint>
#include <string>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline {

// `alpha` 1 for a clip in place, 0.95 for the ghost of a dragged one.
void paint_clip(ui_kit::Ui& ui, const LaneCtx& ctx, const PlacedSlice& p, Rect r, bool selected, bool hovered,
                float alpha);
// The tip that follows the pointer while an end or a block is dragged. The
// lanes call it while they draw, each clipped to itself; the tip is kept
// and painted once every lane is drawn (`paint_drag_tip`), on the tooltip
// layer, so that it stays above every lane.
void paint_trim_tip(ui_kit::Ui& ui, float x, float y, const std::string& text, bool shadow = true);
// Paints the tip the lanes left this frame, if any, into `ui` (the whole
// timeline), and forgets it.
void paint_drag_tip(ui_kit::Ui& ui);
// A four-vertex mesh over the rectangle: `top` at the top edge fading to
// nothing at the bottom.
void vertical_fade(ui_kit::Ui& ui, Rect r, Color top);
// The label of the part being previewed.
std::string preview_label(const EditorState& s);
// Within a speed ramp: a neighbouring source clip runs on from it without a
// transition at another speed.
bool in_speed_ramp(std::span<const Slice> slices, std::size_t index);

}  // namespace palvoro::timeline
