// The few boxes a shaped window's rectangles are merged into before the
// screen grab composes around it.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/src/linux/x11_windows.h"

namespace palvoro::platform::x11 {
namespace {

// Whether every pixel of `rects` lies in some box.
bool holds_all(const std::vector<Box>& boxes, const std::vector<Box>& rects) {
  for (const Box& r : rects) {
    for (std::int64_t y = r.top; y < r.bottom; ++y) {
      for (std::int64_t x = r.left; x < r.right; ++x) {
        const bool in = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
          return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
        });
        if (!in) return false;
      }
    }
  }
  return true;
}

std::int64_t area_of(const std::vector<Box>& boxes) {
  std::int64_t a = 0;
  for (const Box& b : boxes) a += b.area();
  return a;
}

// A frame 8 pixels wide around a 400 × 300 space, as a row-run shape gives
// it: rounded outer corners make the first and last rows a little shorter.
std::vector<Box> frame_rows() {
  std::vector<Box> rows;
  for (std::int64_t y = 0; y < 8; ++y) rows.push_back({8 - y, y, 416 - 8 + y, y + 1});
  for (std::int64_t y = 8; y < 308; ++y) {
    rows.push_back({0, y, 8, y + 1});
    rows.push_back({408, y, 416, y + 1});
  }
  for (std::int64_t y = 308; y < 316; ++y) rows.push_back({y - 307, y, 416 - (y - 307), y + 1});
  return rows;
}

// A disc of radius 90 as one rectangle per row.
std::vector<Box> disc_rows() {
  std::vector<Box> rows;
  for (std::int64_t y = -90; y < 90; ++y) {
    std::int64_t half = 0;
    while ((half + 1) * (half + 1) + y * y <= 90 * 90) ++half;
    rows.push_back({100 - half, 100 + y, 100 + half + 1, 101 + y});
  }
  return rows;
}

TEST(ShapeBoxes, AFrameBecomesItsFourSidesAndACircleAFewBands) {
  const std::vector<Box> frame = frame_rows();
  const std::vector<Box> sides = cover_boxes(frame, 4);
  EXPECT_EQ(sides.size(), 4u);
  EXPECT_TRUE(holds_all(sides, frame));
  // The space inside the frame stays out of every box.
  for (const Box& b : sides) EXPECT_TRUE(intersect(b, Box{8, 8, 408, 308}).empty());

  const std::vector<Box> disc = disc_rows();
  const std::vector<Box> bands = cover_boxes(disc, 4);
  EXPECT_LE(bands.size(), 4u);
  EXPECT_TRUE(holds_all(bands, disc));
  // Closer to the disc than its bounding square (181 × 180).
  EXPECT_LT(area_of(bands), 181 * 180);

  // Fewer boxes asked for: still everything held, in one box at the least.
  const std::vector<Box> one = cover_boxes(frame, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].left, 0);
  EXPECT_EQ(one[0].bottom, 316);
  EXPECT_TRUE(cover_boxes({}, 4).empty());
}

TEST(ShapeBoxes, ManyScatteredRectanglesEndInOneBoxThatHoldsThemAll) {
  // Dots far apart never touch: merged in the end into what holds them.
  std::vector<Box> dots;
  for (std::int64_t i = 0; i < 200; ++i) dots.push_back({i * 20, (i % 7) * 30, i * 20 + 2, (i % 7) * 30 + 2});
  const std::vector<Box> boxes = cover_boxes(dots, 4);
  EXPECT_LE(boxes.size(), 4u);
  EXPECT_TRUE(holds_all(boxes, dots));
}

}  // namespace
}  // namespace palvoro::platform::x11
