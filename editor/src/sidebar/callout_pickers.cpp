#include "editor/src/sidebar/callout_pickers.h"

#include <cmath>
#include <string>

#include "editor/src/cells/segmented_options.h"

namespace palvoro::callout_looks {

std::optional<std::size_t> size_chip(double size) {
  for (std::size_t i = 0; i < std::size(kSizeFactors); ++i)
    if (std::fabs(size - kSizeFactors[i]) <= 0.02 + 1e-9) return i;
  return std::nullopt;
}

std::optional<double> size_choice(ui_kit::Ui& ui, double size) {
  std::uint8_t chip = std::uint8_t(size_chip(size).value_or(255));
  const std::uint8_t was = chip;
  SegmentedControl ctl;
  static constexpr std::string_view kNames[4] = {"S", "M", "L", "XL"};
  for (std::uint8_t i = 0; i < 4; ++i) ctl = segmented::option_u8(std::move(ctl), i, kNames[i]);
  segmented::show(ui, ctl, chip, "Size");
  if (chip != was && chip < 4) return kSizeFactors[chip];
  return std::nullopt;
}

}  // namespace palvoro::callout_looks
