#pragma once
// The dashed outline of a rectangle: 8-point dashes with 6-point gaps, the
// pattern starting again at each corner, the sides drawn clockwise from the
// top left.

#include <utility>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::paint {

// The dashes, in drawing order.
std::vector<std::pair<ui_kit::Vec2, ui_kit::Vec2>> dashed_segments(ui_kit::Rect rect);

void dashed_rect(ui_kit::Ui& ui, ui_kit::Rect rect, float width, ui_kit::Color color);

}  // namespace palvoro::paint
