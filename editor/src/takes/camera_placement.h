#pragma once
// "Where should you be?": the card shown for a camera take just recorded,
// picking how the camera shows in the video (in a corner, side by side,
// cut out or full screen), whether the corner keeps out of the way of the
// clicks and whether you are big at the start and the end. Every choice is
// its own undo step; "Done" closes the card.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/src/cells/blocks.h"

namespace palvoro::placement_card {

struct Tile {
  std::string_view name, hover;
  CameraLayout layout;
};
const std::array<Tile, 4>& tiles();

// What the sheet hands the card and gets back.
struct CardState {
  float width = 0;
  EditorState* state = nullptr;
  std::uint64_t take = 0;
  Corner return_corner = Corner::BottomRight;  // where "Stay out of the way" off goes back to
  std::vector<std::uint64_t> added;            // the changes "Big at start and end" added
  bool done = false;
};

// Each a step of its own.
void pick_layout(CardState& card, CameraLayout layout);
void set_out_of_the_way(CardState& card, bool on);
void set_big_at_ends(CardState& card, bool on);

void show(ui_kit::Ui& ui, CardState& card);

}  // namespace palvoro::placement_card
