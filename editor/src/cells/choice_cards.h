#pragma once
// A row of equal picture cards from which one option is picked: a small
// picture of what the option does above its name, its one-line description
// as the card's hover text. The control keeps no state: the caller gives
// the selection each frame and decides what a click changes.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::takes_ui {

struct ChoiceOption {
  std::string name;
  std::string description;
};

// Draws the picture of card `index` inside `tile` (already inset).
using ChoicePainter = std::function<void(ui_kit::Ui&, ui_kit::Rect tile, std::size_t index)>;

// The card width for n cards in `width`: whole points, 8 points apart.
float choice_card_width(float width, std::size_t n);

// The index of the card clicked this frame (the last, should two report a
// click), or none.
std::optional<std::size_t> choice_cards(ui_kit::Ui& ui, std::string_view id_source,
                                        std::span<const ChoiceOption> options, std::optional<std::size_t> selected,
                                        float tile_height, float picture_inset, const ChoicePainter& paint);

}  // namespace palvoro::takes_ui
