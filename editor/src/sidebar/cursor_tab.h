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

#include "compositor/src/scene/cursor_shapes.h"
#include "editor/src/cells/blocks.h"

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

// The try-it pad under the colours: a small window with a button and two
// text lines where the person moves and clicks to see the pointer as set,
// with its trail, glow, spotlight or lens and its click effect. It never
// changes the record.
struct PadPoint {
  double time = 0;
  ui_kit::Vec2 at;
};
struct PadClick {
  double time = 0;
  ui_kit::Vec2 at;
  bool on_button = false;
};
// Kept across frames under the pad's id; positions relative to the pad.
struct PadState {
  std::vector<PadPoint> trail;  // oldest first
  std::vector<PadClick> clicks;
  double last_move = 0;
};
void try_pad(ui_kit::Ui& ui, const CursorSettings& c);
// The pointer's scale in the pad: its size read at 0.6, within 0.5 to 1.8
// of a 32-point pointer.
float pad_scale(double size);
// How long a click's effect lives, in seconds.
double click_life(const CursorSettings& c);
// How long a trail point stays, in seconds.
double trail_life(const CursorSettings& c);
// The pointer's shape at a point of a pad `width` wide: a hand over the
// button, the I-beam over the text lines, else the arrow.
cursor_shapes::Shape pad_shape(ui_kit::Vec2 at, float width);
// Drops the trail points and clicks that outlived their time.
void age_pad(PadState& pad, const CursorSettings& c, double now);

// The drawn pointer of a style in its colours, as a picture of the window:
// drawn once per style, shape, colours and screen scale.
struct PadSprite {
  ui_kit::Id picture = 0;
  ui_kit::Vec2 size;     // points
  ui_kit::Vec2 hotspot;  // points from the top left
};
PadSprite pad_sprite(ui_kit::Ui& ui, CursorTheme theme, cursor_shapes::Shape shape, const CursorColors& colours);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::cursor_tab
