/*
 * Checks the plain arithmetic behind moving card parts, bending lines and turning a canvas into an
 * ordinary picture, without fonts or a drawing context. In the layout test part_regions measures
 * first, and apply_moved_parts then shifts the shapes of that same layout in place, so the regions
 * must be read before the move.
 */
#include "compositor/src/cards/geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace palvoro {
namespace {

TEST(CardGeometry, MovedPartsStayInsideTheCardOrWhereTheyAlreadyWere) {
  struct Case {
    const char* name;
    ShapeBounds region;
    std::pair<double, double> d;
    std::pair<float, float> offset;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Shifts are fractions of the 1000 px card. A part ending at 900 asked to go 500 right moves
  // only 100. One spanning -100 to 1100 asked to go 200 left stops after 100, when its right edge
  // meets the card's. A shift that is not finite counts as 0.
  const std::vector<Case> cases = {
      {"to the right edge", {100, 0, 800, 50}, {0.5, 0}, {100, 0}},
      {"sticking out stays as far out", {-100, 0, 1200, 50}, {-0.2, 0}, {-100, 0}},
      {"down by a tenth", {0, 100, 100, 100}, {0, 0.1}, {0, 100}},
      {"nothing", {100, 100, 10, 10}, {0, 0}, {0, 0}},
      {"not a number", {100, 100, 10, 10}, {nan, std::numeric_limits<double>::infinity()}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cards::moved_offset(c.region, c.d, 1000, 1000), c.offset) << c.name;
  }
}

TEST(CardGeometry, PartsOfALayoutMoveTogether) {
  CardLayout l;
  l.items.push_back({CardRole::Bar, card_shape::AccentBox{1, 10, 10, 20, 4}});
  l.items.push_back({CardRole::Static, card_shape::Box{0, 10, 100, 50, 20, {}}});
  l.groups.push_back({card_shape::AccentBox{1, 10, 200, 10, 10}});
  const auto regions = cards::part_regions(l, SlideTemplate::Points);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].part, SlidePart::Bar);
  EXPECT_EQ(regions[1].part, SlidePart::Points);
  EXPECT_FLOAT_EQ(regions[1].rect.top, 100);
  // The static box and the group form one region from 100 to 200 + 10 = 210, gap included.
  EXPECT_FLOAT_EQ(regions[1].rect.height, 110);

  SlideItem s;
  s.template_ = SlideTemplate::Points;
  s.set_moved(SlidePart::Points, 0.1, 0);
  cards::apply_moved_parts(l, s, 1000, 1000);
  EXPECT_FLOAT_EQ(std::get<card_shape::Box>(l.items[1].shape).x, 110);
  EXPECT_FLOAT_EQ(std::get<card_shape::AccentBox>(l.groups[0][0]).x, 110);
  EXPECT_FLOAT_EQ(std::get<card_shape::AccentBox>(l.items[0].shape).x, 10);  // the bar stays
  // On a page slide the static page picture never moves.
  EXPECT_FALSE(cards::part_of(l.items[1], SlideTemplate::Page));
}

TEST(CardGeometry, BentLine) {
  const auto mid = cards::bent_line_point(0, 0, 100, 0, 0, 0.5);
  EXPECT_DOUBLE_EQ(mid.first, 50);
  EXPECT_DOUBLE_EQ(mid.second, 0);
  // The middle is displaced by bend x |B - A|, towards (-(by-ay), bx-ax).
  const auto bent = cards::bent_line_point(0, 0, 100, 0, 0.25, 0.5);
  // 0.25 x the length of 100 = 25.
  EXPECT_DOUBLE_EQ(bent.second, 25);
  // A bend of 2 is cut to 1, so both calls give the same point.
  EXPECT_EQ(cards::bent_line_point(0, 0, 100, 0, 2, 0.3), cards::bent_line_point(0, 0, 100, 0, 1, 0.3));
  // At 1 the point is exactly the line's end, whatever the bend.
  EXPECT_EQ(cards::bent_line_point(3, 4, 100, 50, 0.7, 1), (std::pair<double, double>{100, 50}));
}

TEST(CardGeometry, UnpremultipliedPictureKeepsTransparentPixels) {
  CardCanvas c(2, 1);
  c.at(0, 0) = CardPixel{0.25f, 0, 0, 0.5f};  // half-covered linear 0.5 red
  // Colour is divided by alpha before encoding: 0.25 / 0.5 = 0.5 linear, about 188 in sRGB. Alpha
  // 0.5 becomes 128. The second pixel has no alpha to divide by and stays four zero bytes.
  const RgbaPicture p = cards::unpremultiplied_image(c);
  EXPECT_NEAR(p.pixels[0], 188, 1);
  EXPECT_EQ(p.pixels[3], 128);
  EXPECT_EQ(std::vector<std::uint8_t>(p.pixels.begin() + 4, p.pixels.end()), std::vector<std::uint8_t>(4, 0));
}

}  // namespace
}  // namespace palvoro
