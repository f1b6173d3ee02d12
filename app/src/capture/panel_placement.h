#pragma once
// Placing a small panel (the control bar, the camera bubble) clear of the
// recorded area and snapping it into a work area after a drag. Frames are in
// desktop points, y up.

#include <optional>
#include <span>

#include "app/src/capture/geometry.h"

namespace palvoro::panel_placement {

using capture::Point;
using capture::Rect;

// An origin for a width x height panel near (x, y) that lies inside a work
// area and keeps 8 points clear of `avoid`; (x, y) itself when it already does
// or when nothing fits.
Point clear_of(double x, double y, double width, double height, const std::optional<Rect>& avoid,
               const Rect& work_area, std::span<const Rect> all_work_areas);

// The frame's origin clamped into `area` less `margin` on every side, then
// pulled to a margin (or the horizontal centre) within `snap` points of it;
// rounded to whole points.
Point snap_into(const Rect& frame, const Rect& area, double snap, double margin);

}  // namespace palvoro::panel_placement
