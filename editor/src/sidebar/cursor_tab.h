#pragma once
// The Pointer tab: the pointer style gallery, the click effect tiles and
// the keys-on-screen card (their cards are in pointer_cards.h), and
// the pointer's finer settings as setting groups (tilt, click details,
// hiding, shadow, animation and drawing).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/src/sidebar/blocks.h"

namespace palvoro::cursor_tab {

// The groups of "More settings", made afresh from the pointer record each
// frame: rows that do not apply to the current style, click or tilt mode
// are left out. The rows reach into `c` and `keys` (the stepper's whole
// number of keystrokes, which the caller copies back into `c`), which must
// outlive them.
std::vector<inspector::SettingGroup> setting_groups(CursorSettings& c, std::int32_t& keys);

// The click effect tiles in grid order; `style` is empty for "None".
struct ClickTile {
  std::optional<ClickStyle> style;
  std::string_view name, hover;
};
const std::array<ClickTile, 8>& click_tiles();
// Whether a tile shows the pointer's current click (off counts as "None").
bool click_tile_on(const CursorSettings& c, const ClickTile& t);
// Picks a tile: "None" turns the click effect off, any other turns it on
// with that style.
void pick_click_tile(CursorSettings& c, const ClickTile& t);

// The styles the gallery offers, in its three titled rows of four.
struct StyleRow {
  std::string_view title;
  std::array<CursorTheme, 4> styles;
};
const std::array<StyleRow, 3>& style_rows();

// The tiles' pictures: a pointer style over a small window, and a click
// effect frozen over the button just clicked, in the click colour.
void style_tile(ui_kit::Ui& ui, ui_kit::Rect t, CursorTheme theme, bool on, float hover);
void click_effect_tile(ui_kit::Ui& ui, ui_kit::Rect t, const ClickTile& tile, ui_kit::Color click, bool on, float hover);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::cursor_tab
