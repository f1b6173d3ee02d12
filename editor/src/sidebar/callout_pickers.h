#pragma once
// The size choice S, M, L and XL that the callout panel and the Callouts
// tab share.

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

}  // namespace palvoro::callout_looks
