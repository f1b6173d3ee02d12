#pragma once
// The pickers of a callout look that the callout panel and the Callouts
// tab share: the built-in looks and the saved styles as chips, and the
// size choice S, M, L and XL.

#include <optional>
#include <string_view>

#include "project/src/callout_styles.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::callout_looks {

// The size factors of S, M, L and XL.
inline constexpr double kSizeFactors[4] = {0.8, 1.0, 1.3, 1.7};
// The chip within 0.02 of the factor, none when no chip is that close.
std::optional<std::size_t> size_chip(double size);
// The chips S, M, L, XL; the factor of a chip picked this frame, none when
// nothing or the chip already shown was picked.
std::optional<double> size_choice(ui_kit::Ui& ui, double size);

// What the look chips answered this frame: a built-in look, or a saved
// style.
struct LookPick {
  std::optional<CalloutLook> look;
  std::optional<CalloutStyle> saved;
};
// The built-in looks (the step look shown as the pill), then the saved
// styles as a second row when there are any; `salt` keeps the chips of
// different places apart.
LookPick look_chips(ui_kit::Ui& ui, std::string_view salt, CalloutLook current);

}  // namespace palvoro::callout_looks
