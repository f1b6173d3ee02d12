#pragma once
// Rows of picture tiles with a label under each: the slide kinds and themes
// of the slide card, the slide defaults and the Callouts tab.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::cells {

struct Tile {
  std::string label;
  std::string hover;
  std::function<void(ui_kit::Ui&, ui_kit::Rect)> miniature;
};

// One row of tiles `height` tall (the label below them), `tile_width`
// wide, 8 apart; the clicked tile's index.
std::optional<std::size_t> tile_row(ui_kit::Ui& ui, std::string_view id, const std::vector<Tile>& tiles,
                                    std::optional<std::size_t> selected, float height, float tile_width);
// A slide theme's miniature in `r` (255: half dark, half light, the
// project's own).
void theme_miniature(ui_kit::Ui& ui, ui_kit::Rect r, std::uint8_t value);
// The theme tiles: "none" (255) stands for the first option. Answers the
// picked value, 254 when nothing new was picked.
std::uint8_t theme_chooser(ui_kit::Ui& ui, std::string_view id, std::string_view first_label, std::uint8_t current);

}  // namespace palvoro::cells
