#pragma once
// Dragging the parts of a template slide on the stage: with one slide's clip
// selected and the video paused, its logo, headline, line under it, accent
// bar, picture and points are moved anywhere on the card, snapping to the
// card's middle and margins and to the other parts, with guide lines; a
// double-click on a text part opens its words for typing, a secondary click
// opens the part's menu (put it back, put everything back).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/cards/draw.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::slide_drag {

// The name a part is shown with ("Line under it"); the undo notice uses it in
// lower case.
const char* part_name(SlidePart part);
// Whether the part holds words that can be typed on the stage.
bool has_words(SlidePart part);

// A part's rectangle on the card, in card pixels.
struct PartBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// Where a dragged part lands on one axis and the guide it snapped to.
struct Snapped {
  double x = 0, y = 0;
  std::optional<double> guide_x, guide_y;  // card pixels; none when home won
};

// Snaps a proposed place of `moving` (x, y its top-left). The home place
// counts first and snaps without a guide; then the card's middle, its
// margins (x only) and every other part's edges and middles, each against
// the part's start, middle and end, the nearest within `threshold` winning
// (the first met on a tie).
Snapped snap_part(PartBox moving, PartBox home, std::span<const PartBox> others, double card_w, double card_h,
                  double margin, double threshold);

// A dragged position kept on the card on one axis: within
// [min(0, start, room), max(0, start, room)] with room = card − part, so a
// part standing outside may stay there but not go further out.
double keep_on_card(double position, double start, double card, double part);

// The text slot of a part under the pointer (grown by 4 on screen), else the
// part's first slot; none for parts without words. `slots` are on screen.
struct ScreenSlot {
  std::int64_t part = 0;  // 0 headline, 1 line under it, 2 a point row
  std::uint64_t row = 0;
  ui_kit::Rect rect;
};
std::optional<ScreenSlot> text_slot_at(std::span<const ScreenSlot> slots, SlidePart part, ui_kit::Vec2 pointer);

// The tool for one frame over the image rectangle. Does nothing while
// playing (an interrupted drag keeps the part where it was last moved).
void show(ui_kit::Ui& ui, EditorState& editor, ui_kit::Rect image, bool playing, std::optional<ui_kit::Vec2> press,
          bool secondary_pressed, std::vector<EditorEffect>& out);

}  // namespace palvoro::slide_drag
