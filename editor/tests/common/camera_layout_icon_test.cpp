// Camera layout icons: where the camera goes in each layout.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/src/common/camera_layout_icon.h"

namespace palvoro::camera_layout_icon {
namespace {

using ui_kit::Rect;

// The outline's centre lies its radius plus 1 from the right and bottom edges: 3.6 + 1 = 4.6 in
// the 20 by 12 box. The camera disc shares the bubble with a radius smaller by 1, so 2.6. In the
// 200 by 100 box the radius stops at 8.5, which puts the centre 9.5 from the right edge.
TEST(CameraLayoutIcon, TheCornerBubbleSitsInTheBottomRightAndIsCapped) {
  const auto small = shapes(Rect{{0, 0}, {20, 12}}, CameraLayout::Bubble);
  ASSERT_EQ(small.size(), 3u);
  EXPECT_EQ(small[1].ink, Ink::Outline);
  EXPECT_FLOAT_EQ(small[1].radius, 3.6f);
  EXPECT_FLOAT_EQ(small[1].centre.x, 20 - 4.6f);
  EXPECT_FLOAT_EQ(small[1].centre.y, 12 - 4.6f);
  EXPECT_FLOAT_EQ(small[2].radius, 2.6f);
  EXPECT_EQ(small[2].ink, Ink::Camera);
  const auto large = shapes(Rect{{10, 10}, {210, 110}}, CameraLayout::Bubble);
  EXPECT_FLOAT_EQ(large[1].radius, 8.5f);
  EXPECT_FLOAT_EQ(large[1].centre.x, 210 - 9.5f);
}

TEST(CameraLayoutIcon, EachLayoutDrawsItsScreenAndCamera) {
  const Rect r{{0, 0}, {40, 24}};
  const auto count = [](const std::vector<Shape>& v, Ink ink) {
    return std::count_if(v.begin(), v.end(), [&](const Shape& s) { return s.ink == ink; });
  };
  EXPECT_EQ(shapes(r, CameraLayout::Hidden).size(), 1u);
  // The split is at 0.58 of the width, here 23.2. Each side stays 2 away from it, so the screen
  // ends at 21.2 and the panel starts at 25.2.
  const auto side = shapes(r, CameraLayout::SideBySide);
  EXPECT_FLOAT_EQ(side[0].box.max.x, 0.58f * 40 - 2);  // the screen stops short of the split
  EXPECT_FLOAT_EQ(side[1].box.min.x, 0.58f * 40 + 2);
  EXPECT_EQ(side[1].ink, Ink::Panel);
  EXPECT_GT(count(side, Ink::Camera), 0);
  const auto full = shapes(r, CameraLayout::Fullscreen);
  EXPECT_EQ(count(full, Ink::Screen), 0);
  EXPECT_EQ(full[0].box, r);
  const auto cutout = shapes(r, CameraLayout::Cutout);
  EXPECT_EQ(count(cutout, Ink::Panel), 0);
  // The person stands in the right part, no panel behind.
  for (const Shape& s : cutout) {
    // The limit is measured back from the right edge by 0.8 of the height: 40 - 19.2 = 20.8.
    if (s.ink == Ink::Camera && s.kind == Shape::Kind::Disc) {
      EXPECT_GT(s.centre.x, 40 - 0.8f * 24);
    }
  }
}

}  // namespace
}  // namespace palvoro::camera_layout_icon
