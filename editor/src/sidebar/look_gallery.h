#pragma once
// The gallery of callout looks: the person's saved styles ("Your styles")
// and the built-in looks in three groups, each a rendered preview tile. It
// changes nothing itself; it answers what was picked, what the pointer is
// over (the caller previews it) and which saved style to delete.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/src/cards/preview.h"
#include "compositor/src/style/cards.h"
#include "project/src/callout_styles.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct EditorEffect;
}

namespace palvoro::callout_looks {

// One built-in look of the gallery.
struct GalleryLook {
  CalloutLook look;
  std::string_view name, description, good_for;
};
struct GalleryGroup {
  std::string_view name;
  std::span<const GalleryLook> looks;
};
// The hover text of a built-in tile: "A ring on what you clicked, no words.
// Good for many clicks in a row".
std::string look_hover_text(const GalleryLook& look);

// Where tile i of a part sits, from the part's top left, and its picture's
// size: four to a row, 6 px apart, an 18 px caption under each picture.
struct TileGrid {
  float width = 0, height = 0;  // the picture
  ui_kit::Rect tile(std::size_t i, ui_kit::Vec2 origin) const;
  float rows_height(std::size_t count) const;
};
TileGrid tile_grid(float available_width);

// The style a built-in tile stands for: the current style with that look,
// or, without one, an unnamed style of that look, automatic colour and size 1.
CalloutStyle built_in_style(const std::optional<CalloutStyle>& current, CalloutLook look);

// The settings a tile is rendered with: the caller's shared callout look
// with the tile's style put on it.
LookSettings tile_settings(const CardStyle& base, const CalloutStyle& style, bool numbered);
// Stays the same for the same settings in every run.
std::uint64_t tile_hash(const LookSettings& settings);
// The name in the window of the picture of a tile of that hash.
std::string tile_picture_name(std::uint64_t hash);
// How many tile pictures are kept at most.
inline constexpr std::size_t kKeptTiles = 64;

// What the gallery answered this frame.
struct LookPick {
  std::optional<CalloutStyle> picked;
  std::optional<CalloutStyle> hovered;
  std::optional<std::string> remove;  // a saved style's name
};
LookPick gallery(ui_kit::Ui& ui, std::string_view salt, const CardStyle& base, const std::optional<CalloutStyle>& current,
                 bool numbered, bool with_saved);

// Paints a tile's preview as a picture of the window, rendering it first
// when no picture of it is kept yet (at most six a frame; the rest fill in
// over the next frames).
void paint_tile(ui_kit::Ui& ui, ui_kit::Rect rect, const LookSettings& settings, float radius);

// Deletes the saved styles of that name and asks for the toast that says so.
void delete_saved_style(std::string_view name, std::vector<EditorEffect>& requests);

}  // namespace palvoro::callout_looks
