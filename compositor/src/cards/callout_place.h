#pragma once
// Where a callout's text card goes around its target: which card is drawn at
// all, the places it may take, the position of each place, and the place
// that keeps the card inside the frame.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compositor/src/cards/callout_colors.h"
#include "project/src/callouts.h"

namespace palvoro {

struct CardRectF {
  float x = 0, y = 0, w = 0, h = 0;
};

// What the placement reads of one callout card.
struct CalloutCardSpec {
  CalloutLook look = CalloutLook::Label;
  std::string text;
  std::optional<double> click_ms;
  bool callout_has_target = false;  // the callout's own `target` field
  bool numbered = false;
  std::optional<CardRectF> target;  // the target element in frame pixels
  std::optional<CardRectF> spot;    // the spotlight's rectangle
  float font_size = 17;
  CalloutLine line = CalloutLine::None;
  // What the drawing reads besides.
  CardPalette palette;
  std::string detail;
  std::uint32_t step_number = 0, step_count = 0;
  float max_w = 400;  // widest line of text, px
  bool dark = false;
  LineEnd line_end = LineEnd::Dot;
  bool pinned = false;
  bool tail = false;   // the callout asks for a tail or line to its point
  float bend = 0;      // the callout's own bend of curved lines
  bool own_colour = false;  // a colour other than apricot was chosen
  // Card shape settings.
  std::uint16_t weight = 600;
  float padding = 1, corners = 1, shadow = 1;
};

// The eight places of a card around its target.
enum class CardPlacement : std::uint8_t {
  Below = 0,
  Above = 1,
  Right = 2,
  Left = 3,
  BelowLeft = 4,
  BelowRight = 5,
  AboveLeft = 6,
  AboveRight = 7,
};

namespace cards {

bool card_has_text(const CalloutCardSpec& card);
// The look whose card is drawn, or none.
std::optional<CalloutLook> card_kind(const CalloutCardSpec& card);
std::vector<CardPlacement> placement_candidates(const CalloutCardSpec& card);
// The card's top-left corner for a place.
std::pair<float, float> place_card(const CalloutCardSpec& card, CardPlacement code, std::pair<float, float> size);
// How far the card at a place overflows the frame inset by the margin.
float placement_cost(const CalloutCardSpec& card, CardPlacement code, std::pair<float, float> size, float frame_w,
                     float frame_h, float margin);
CardPlacement best_placement(const std::vector<CardPlacement>& candidates, CardPlacement first,
                             const CalloutCardSpec& card, std::pair<float, float> size, float frame_w, float frame_h,
                             float margin);

}  // namespace cards
}  // namespace palvoro
