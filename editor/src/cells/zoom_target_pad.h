#pragma once
// The pad a zoom is aimed with: a small frame with thirds, the target point
// and the zoomed view's rectangle, over the slide's picture when there is
// one.

#include <optional>
#include <utility>

#include "ui-kit/src/host/host.h"

namespace palvoro::cards_ui {

// Answers the new point (0..1 each) while the pad is pressed or dragged.
std::optional<std::pair<double, double>> zoom_target_picker(ui_kit::Ui& ui, std::pair<double, double> target,
                                                            double zoom_scale,
                                                            std::optional<std::pair<ui_kit::Id, float>> picture);
// The pad's size for an available width and a picture's ratio.
std::pair<float, float> zoom_picker_size(float available, std::optional<float> picture_ratio);

}  // namespace palvoro::cards_ui
