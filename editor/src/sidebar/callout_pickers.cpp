#include "editor/src/sidebar/callout_pickers.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/src/agent/callout_dress.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/sidebar/blocks.h"
#include "editor/src/sidebar/callout_looks.h"

namespace palvoro::callout_looks {

namespace {
// The built-in looks offered, in stored order (the step look is the pill).
constexpr CalloutLook kOffered[] = {
    CalloutLook::Label,  CalloutLook::Spotlight, CalloutLook::Ring,   CalloutLook::Tooltip, CalloutLook::Tag,
    CalloutLook::Bubble, CalloutLook::Glass,     CalloutLook::Sticky, CalloutLook::Leader,  CalloutLook::Banner,
    CalloutLook::Frame,  CalloutLook::Beacon,    CalloutLook::Circle, CalloutLook::Arrow,   CalloutLook::Underline,
    CalloutLook::Marker};
}  // namespace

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

LookPick look_chips(ui_kit::Ui& ui, std::string_view salt, CalloutLook current) {
  LookPick answer;
  std::vector<std::string> names;
  std::size_t picked = SIZE_MAX;
  for (std::size_t i = 0; i < std::size(kOffered); ++i) {
    names.push_back(agents::callout_look_name(kOffered[i]));
    if (kOffered[i] == (current == CalloutLook::Steps ? CalloutLook::Label : current)) picked = i;
  }
  if (inspector::chip_row(ui, salt, names, picked) && picked < std::size(kOffered)) answer.look = kOffered[picked];
  const auto saved = saved_styles();
  if (!saved.empty()) {
    std::vector<std::string> saved_names;
    for (const CalloutStyle& st : saved) saved_names.push_back(st.name);
    std::size_t none = SIZE_MAX;
    if (inspector::chip_row(ui, fmt::format("{}-saved", salt), saved_names, none) && none < saved.size())
      answer.saved = saved[none];
  }
  return answer;
}

}  // namespace palvoro::callout_looks
