#pragma once
// The countdown badge shown before a take, and the arc it is drawn with.

#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro {

namespace stage {
// 65 points of an arc of `radius` around `centre` from the top, clockwise on
// screen over `sweep` radians.
std::vector<ui_kit::Vec2> arc_points(ui_kit::Vec2 centre, float radius, double sweep);
// The countdown before a take: a ring whose arc empties once a second around
// the number; asks for repaints while shown.
void countdown_badge(ui_kit::Ui& ui, int number);
}  // namespace stage

}  // namespace palvoro
