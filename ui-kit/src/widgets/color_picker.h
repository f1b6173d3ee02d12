// The colour picker: a saturation-value square, a hue strip, an optional
// opacity strip, a hexadecimal field and a grid of swatches (the caller's,
// then the colours recently chosen in any colour button). It keeps its own
// hue, saturation, value and opacity so dragging through grey or black
// keeps the hue. Also the colour helpers it stands on and the kit's
// checkerboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

// Hue (wrapped into 0..1), saturation, value and opacity to a premultiplied colour.
Color hsva_to_color(float h, float s, float v, float a);
// RRGGBB of the straight colour, with AA appended when asked and translucent.
std::string hex_text(Color c, bool include_alpha);
// "#abc", "ff8800", "##FF880080", with spaces around: the colour and whether
// an alpha pair was given; nothing for any other text.
std::optional<std::pair<Color, bool>> parse_hex_color(std::string_view text);

inline constexpr std::size_t kMaxRecentColors = 10;
std::optional<std::vector<Color>> recent_colors(Host& host);
std::vector<Color> recent_colors_or_empty(Host& host);
void push_recent_color(Host& host, Color c);

// The checkerboard shown under translucent colours: 4-point squares from the
// rectangle's top left, a light one first.
void checker(Ui& ui, Rect rect, float radius);

struct PickerState {
  float hue = 0, saturation = 0, value = 0, alpha = 1;
  Color last;
};

struct ColorPicker {
  std::vector<Color> swatches;
  Color* color = nullptr;
  float width = 232;
  bool alpha = false;
};

Response color_picker(ColorPicker picker, Ui& ui);

}  // namespace palvoro::ui_kit
