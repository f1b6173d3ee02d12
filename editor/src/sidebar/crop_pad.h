#pragma once
// The crop pad: a miniature of the frame on which a crop rectangle (in frame
// units) is moved by its body and sized by its corners. The camera settings
// crop the camera picture with it.

#include "compositor/src/style/output.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::crop_pad {

// The pad's height for a width: the frame's height / width ratio times the
// width, within 60..220 points.
float pad_height(float width, double ratio);
// A corner (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) dragged
// to `p` (frame units, clamped): its edges move, stopping 0.05 short of the
// opposite ones.
Rect01 drag_corner(const Rect01& crop, int corner, double px, double py);
// The body moved by (dx, dy) frame units inside the frame.
Rect01 drag_body(const Rect01& crop, double dx, double dy);

// Draws the pad in the ui's width and edits `crop` in place; true when the
// body or a corner was dragged this frame.
bool show(ui_kit::Ui& ui, Rect01& crop, double ratio);

}  // namespace palvoro::crop_pad
