/*
 * Pins down how a callout's card is chosen and placed: card_kind decides which look is drawn, if
 * any, placement_candidates lists the places to try, place_card turns one into a top-left corner,
 * and best_placement picks the place with the least cost. The tests share one target and font
 * size, so expected positions can be worked out by hand. Candidate order matters, since equal
 * costs go to the earliest.
 */
#include "compositor/src/cards/callout_place.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

using P = CardPlacement;

CalloutCardSpec callout_card(CalloutLook look, std::string text = "Save") {
  CalloutCardSpec s;
  s.look = look;
  s.text = std::move(text);
  s.target = CardRectF{100, 100, 40, 20};
  s.font_size = 34;  // u = 2
  return s;
}

TEST(CalloutPlacement, WhichCardIsDrawn) {
  // Text made only of blanks counts as no text.
  EXPECT_EQ(cards::card_kind(callout_card(CalloutLook::Label, "  \t")), std::nullopt);
  EXPECT_EQ(cards::card_kind(callout_card(CalloutLook::Steps)), CalloutLook::Label);
  CalloutCardSpec frame = callout_card(CalloutLook::Frame, "");
  EXPECT_EQ(cards::card_kind(frame), std::nullopt);
  frame.numbered = true;
  EXPECT_EQ(cards::card_kind(frame), CalloutLook::Frame);
  CalloutCardSpec ring = callout_card(CalloutLook::Ring);
  EXPECT_EQ(cards::card_kind(ring), CalloutLook::Label);
  ring.click_ms = 1200;
  // The text is still "Save", so it is the click time alone that removes the ring's card.
  EXPECT_EQ(cards::card_kind(ring), std::nullopt);
  CalloutCardSpec free_arrow = callout_card(CalloutLook::Arrow);
  // With text but no target, an arrow falls back to a plain label; with a target it stays an
  // arrow.
  free_arrow.target.reset();
  EXPECT_EQ(cards::card_kind(free_arrow), CalloutLook::Label);
  EXPECT_EQ(cards::card_kind(callout_card(CalloutLook::Arrow)), CalloutLook::Arrow);
}

TEST(CalloutPlacement, CandidatesByKindAndLine) {
  EXPECT_EQ(cards::placement_candidates(callout_card(CalloutLook::Label)), (std::vector<P>{P(0), P(1), P(2), P(3)}));
  CalloutCardSpec lined = callout_card(CalloutLook::Tooltip);
  lined.line = CalloutLine::Curved;
  // A line to the target swaps the four side places, 0 to 3, for the diagonal ones, 4 to 7.
  EXPECT_EQ(cards::placement_candidates(lined), (std::vector<P>{P(4), P(5), P(6), P(7)}));
  EXPECT_EQ(cards::placement_candidates(callout_card(CalloutLook::Glass)), (std::vector<P>{P(2), P(3), P(0), P(1)}));
  EXPECT_EQ(cards::placement_candidates(callout_card(CalloutLook::Frame)), (std::vector<P>{P(1), P(0)}));
  EXPECT_EQ(cards::placement_candidates(callout_card(CalloutLook::Circle)), (std::vector<P>{P(3), P(2)}));
  EXPECT_EQ(cards::placement_candidates(callout_card(CalloutLook::Arrow, "")), (std::vector<P>{P(5), P(4), P(7), P(6)}));
}

TEST(CalloutPlacement, PositionsAroundTheTarget) {
  // Target (100, 100, 40, 20): centre (120, 110), right 140, bottom 120;
  // card 60 x 30; u = 2.
  const std::pair<float, float> card{60, 30};
  struct Case {
    const char* name;
    CalloutCardSpec s;
    P code;
    std::pair<float, float> at;
  };
  CalloutCardSpec nub = callout_card(CalloutLook::Tooltip);
  // The nub widens the tooltip's gap from 28 to 30: its top moves from 100 - 30 - 28 = 42 to 40.
  nub.line = CalloutLine::Nub;
  CalloutCardSpec diag = callout_card(CalloutLook::Label);
  diag.line = CalloutLine::Straight;
  CalloutCardSpec spot = callout_card(CalloutLook::Spotlight);
  // The spot replaces the target as the anchor: x is 100 - 30 = 70, centred on the spot, and y is
  // its bottom 200 plus a gap of 28.
  spot.spot = CardRectF{0, 0, 200, 200};
  const std::vector<Case> cases = {
      {"label below", callout_card(CalloutLook::Label), P::Below, {90, 144}},
      {"label right", callout_card(CalloutLook::Label), P::Right, {164, 95}},
      {"tooltip above, no nub", callout_card(CalloutLook::Tooltip), P::Above, {90, 42}},
      {"tooltip above, nub", nub, P::Above, {90, 40}},
      {"label diagonal below left", diag, P::BelowLeft, {100 - 68 - 60, 120 + 116}},
      {"spotlight against its spot", spot, P::Below, {70, 228}},
      {"tag above left", callout_card(CalloutLook::Tag), P::AboveLeft, {120 - 12 - 60, 110 - 18 - 30}},
      {"frame below", callout_card(CalloutLook::Frame), P::Below, {80, 154}},
      {"arrow below right", callout_card(CalloutLook::Arrow), P::BelowRight, {140 + 148, 120 + 124}},
  };
  // In the diagonal label case the card's right edge ends 68 left of the target, so x is 100 - 68
  // - 60 = -28. Negative positions are expected here, as place_card knows nothing of the frame;
  // best_placement weighs that.
  for (const Case& c : cases) {
    const auto at = cards::place_card(c.s, c.code, card);
    EXPECT_FLOAT_EQ(at.first, c.at.first) << c.name;
    EXPECT_FLOAT_EQ(at.second, c.at.second) << c.name;
  }
  CalloutCardSpec none = callout_card(CalloutLook::Label);
  none.target.reset();
  EXPECT_EQ(cards::place_card(none, P::Below, card), (std::pair<float, float>{0, 0}));
}

TEST(CalloutPlacement, BestPlaceStaysInsideTheFrame) {
  const CalloutCardSpec s = callout_card(CalloutLook::Label);
  const std::pair<float, float> card{60, 30};
  const auto c = cards::placement_candidates(s);
  // Room everywhere: the first candidate.
  EXPECT_EQ(cards::best_placement(c, P::Below, s, card, 1000, 1000, 10), P::Below);
  // A frame that ends just under the target pushes the card above.
  EXPECT_EQ(cards::best_placement(c, P::Below, s, card, 1000, 150, 10), P::Above);
  // Every place overflows equally (no target: all at the origin): the first.
  CalloutCardSpec loose = s;
  loose.target.reset();
  EXPECT_EQ(cards::best_placement(c, P::Below, loose, {5000, 5000}, 10, 10, 0), c[0]);
  // With no candidates there is nothing to compare, and the place passed as second argument comes
  // back unchanged.
  EXPECT_EQ(cards::best_placement({}, P::Left, s, card, 100, 100, 0), P::Left);
  EXPECT_LT(cards::placement_cost(s, P::Above, card, 1000, 150, 10),
            cards::placement_cost(s, P::Below, card, 1000, 150, 10));
}

}  // namespace
}  // namespace palvoro
