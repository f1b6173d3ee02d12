#pragma once
// Small drawing pieces that several panels share: a hint line, a round
// picture with a stand-in glyph, one-row texts cut with "…", an Apply and
// Cancel pair, the "Transcription settings" button, the "Nothing matches" line, a loaded-value label and a text
// in one of two colours. None keeps state of its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro::takes_ui {

// 4 points of space, the message in semibold 11, 2 points of space.
void hint_line(ui_kit::Ui& ui, std::string_view message);

// The corner radius a round picture of radius r is painted with.
float round_picture_corner(float r);
// The picture (when given) in the square of side 2r around `centre`,
// rounded; without one a filled circle and a person glyph on it.
void round_picture(ui_kit::Ui& ui, ui_kit::Vec2 centre, float r, std::optional<ui_kit::Id> picture, ui_kit::Color fill,
                   ui_kit::Color glyph);

// A one-row text layout that ends with "…" when cut at its wrap width.
ui_kit::TextLayout one_row_layout(std::string text, ui_kit::FontChoice font, ui_kit::Color color);
// The text on one row at most max(width, 10) points wide; the response of
// the space it took.
ui_kit::Response elided_label(ui_kit::Ui& ui, std::string_view text, float width, ui_kit::Color color,
                              ui_kit::Sense sense, ui_kit::FontChoice font = {ui_kit::FontFamily::Proportional, 13});

// "Apply" and "Cancel"; a press sets its flag and never clears the other.
void confirm_buttons(ui_kit::Ui& ui, bool& apply, bool& cancel);

// "Nothing matches “query”" in the colour.
void no_match_line(ui_kit::Ui& ui, std::string_view query, ui_kit::Color color);

// A value that may still be loading: "…" while not loaded, else the number
// or "None".
struct LoadedValue {
  bool loaded = false;
  std::optional<std::int64_t> value;
};
std::string value_text(const LoadedValue& v);
void value_label(ui_kit::Ui& ui, const LoadedValue& v, std::span<const ui_kit::Color> colors, std::size_t index);
// The text in regular 12, colour 3 of the table when `flag`, else colour 4.
void flag_label(ui_kit::Ui& ui, std::string_view text, std::span<const ui_kit::Color> colors, bool flag);

// A button whose press opens (or closes) a menu anchored under it; the menu
// closes when `menu` answers true. `min_width` 0: the button's width.
void menu_button(ui_kit::Ui& ui, ui_kit::KitButton button, std::string_view menu_name, float min_width,
                 const std::function<bool(ui_kit::Ui&)>& menu);

// "Transcription settings": a press opens a menu anchored to the button
// whose contents `menu` draws; the menu closes when `menu` answers true.
void transcription_settings_button(ui_kit::Ui& ui, const std::function<bool(ui_kit::Ui&)>& menu);

}  // namespace palvoro::takes_ui
