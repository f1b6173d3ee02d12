// The dashed outline's dashes: 8 on, 6 off from each corner, clockwise.

#include <gtest/gtest.h>

#include "ui-kit/src/widgets/dashed_rect.h"

namespace palvoro::paint {
namespace {

using Segment = std::pair<ui_kit::Vec2, ui_kit::Vec2>;

bool same(const Segment& a, const Segment& b) {
  return a.first.x == b.first.x && a.first.y == b.first.y && a.second.x == b.second.x && a.second.y == b.second.y;
}

TEST(DashedRect, DashesRestartAtEachCornerAndTheLastIsCut) {
  const auto segs = dashed_segments({{0, 0}, {20, 10}});
  ASSERT_GE(segs.size(), 2u);
  EXPECT_TRUE(same(segs[0], Segment{{0, 0}, {8, 0}}));
  EXPECT_TRUE(same(segs[1], Segment{{14, 0}, {20, 0}}));
  EXPECT_TRUE(same(segs[2], Segment{{20, 0}, {20, 8}}));  // the right side, top to bottom
  EXPECT_TRUE(same(segs[3], Segment{{20, 10}, {12, 10}}));  // the bottom, right to left
  EXPECT_EQ(segs.size(), 6u);                               // top 2, right 1, bottom 2, left 1
}

TEST(DashedRect, AZeroWidthRectangleDrawsOnlyItsVerticalSides) {
  const auto segs = dashed_segments({{5, 0}, {5, 8}});
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_TRUE(same(segs[0], Segment{{5, 0}, {5, 8}}));
  EXPECT_TRUE(same(segs[1], Segment{{5, 8}, {5, 0}}));
}

}  // namespace
}  // namespace palvoro::paint
