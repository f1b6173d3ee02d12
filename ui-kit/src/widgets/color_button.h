// The colour button: a swatch (or a wide field with the hex digits and the
// opacity) that opens the colour picker in a popup and edits the colour in
// place. A colour changed while the popup was open joins the recent colours
// when it closes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct ColorButton {
  std::vector<Color> swatches;
  Color* color = nullptr;
  float size = 28;
  bool alpha = false;
  bool wide = false;
  // The accessibility name; the colour's hex text when absent.
  std::optional<std::string> label;
};

inline constexpr float kPickerWidth = 232;

Response color_button(ColorButton button, Ui& ui);

}  // namespace palvoro::ui_kit
