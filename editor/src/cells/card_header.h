#pragma once
// The header of a selection card: the item's icon on a chip of its colour,
// its title and subtitle, and the switch that turns the item off.

#include <optional>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::selection {

// The header; answers the switch state asked for this frame.
std::optional<bool> switch_off_toggle(ui_kit::Ui& ui, char32_t icon, ui_kit::Color colour, std::string_view title,
                                      std::string_view subtitle, std::optional<bool> on);
// A header colour scaled for its chip (each channel × 0.22, rounded).
ui_kit::Color chip_fill(ui_kit::Color colour);

}  // namespace palvoro::selection
