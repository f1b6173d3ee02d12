#pragma once
// Small drawing pieces that several panels share: a round picture with a
// stand-in glyph, a button that opens a menu, the "Transcription settings"
// button, a label in a colour of its own and the row of work Esc stops. None keeps state of its own.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro::takes_ui {

// The corner radius a round picture of radius r is painted with.
float round_picture_corner(float r);
// The picture (when given) in the square of side 2r around `centre`,
// rounded; without one a filled circle and a person glyph on it.
void round_picture(ui_kit::Ui& ui, ui_kit::Vec2 centre, float r, std::optional<ui_kit::Id> picture, ui_kit::Color fill,
                   ui_kit::Color glyph);

// A button whose press opens (or closes) a menu anchored under it; the menu
// closes when `menu` answers true. `min_width` 0: the button's width.
void menu_button(ui_kit::Ui& ui, ui_kit::KitButton button, std::string_view menu_name, float min_width,
                 const std::function<bool(ui_kit::Ui&)>& menu);

// "Transcription settings": a press opens a menu anchored to the button
// whose contents `menu` draws; the menu closes when `menu` answers true.
void transcription_settings_button(ui_kit::Ui& ui, const std::function<bool(ui_kit::Ui&)>& menu);

}  // namespace palvoro::takes_ui

namespace palvoro::ui {

// One label of `text` in `colour`, at the kit's body size, named for
// assistive technology.
void coloured_label(ui_kit::Ui& ui, std::string_view text, ui_kit::Color colour);

// Work that Esc stops: the spinner (14), `label`, then "Esc to stop", 8 px
// apart in one row.
void busy_row(ui_kit::Ui& ui, std::string_view label);

}  // namespace palvoro::ui
