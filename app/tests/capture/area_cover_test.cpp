/*
 * Checks the two halves of covering the screen around a selected area. state_on() turns a target
 * in desktop coordinates into one display's own and decides whether enough of it shows there.
 * paint_selection() then draws dimming and brackets from local coordinates, and is checked on
 * single pixels at scale 1, where a point is a pixel.
 */
#include "app/src/capture/area_cover.h"

#include <gtest/gtest.h>

#include "app/src/native/painter.h"
#include "app/tests/capture/view_harness.h"

namespace palvoro::area_cover {
namespace {

TEST(AreaCover, WhereTheTargetShowsOnEachDisplay) {
  const display::Point left_origin{0, 0}, left_size{1920, 1080};
  const display::Point right_origin{1920, 0}, right_size{1280, 800};
  struct Case {
    const char* what;
    Rect target;
    bool on_left, on_right;
    Rect right_rect;
  };
  // The rect is the target less the display's origin, given even when not visible: 1800 - 1920 =
  // -120. In the second case 1500 + 420.5 ends at 1920.5, half a point into the right display, so
  // it is hidden there.
  const Case cases[] = {
      {"spans both", {1800, 100, 400, 300}, true, true, {-120, 100, 400, 300}},
      {"thinner than a point on the right", {1500, 100, 420.5, 300}, true, false, {-420, 100, 420.5, 300}},
      {"right only", {2000, 100, 100, 100}, false, true, {80, 100, 100, 100}},
      {"off every display", {-900, -900, 100, 100}, false, false, {-2820, -900, 100, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state_on(c.target, left_origin, left_size, false).visible, c.on_left) << c.what;
    const AreaFrameState r = state_on(c.target, right_origin, right_size, true);
    EXPECT_EQ(r.visible, c.on_right) << c.what;
    EXPECT_EQ(r.rect, c.right_rect) << c.what;
  }
}

TEST(AreaCover, OnePaintMarksTheAreaWithBracketsAndDimming) {
  // The results fit a quarter of the shorter side, at most 18: 40 / 4 = 10, while 300 / 4 = 75 is
  // held to 18.
  EXPECT_EQ(bracket_length(40, 200), 10);
  EXPECT_EQ(bracket_length(400, 300), 18);
  EXPECT_EQ(bracket_length(0, 0), 0);

  auto p = Painter::create(300, 200, 1);
  paint_selection(*p, {0, 0, 300, 200}, AreaSelection{50, 40, 200, 120, true});
  const Pixmap pm = std::move(*p).finish();
  capture::testing::write_png(pm, "area-cover-frame");
  using capture::testing::pixel;
  // Outside: black at alpha 89; inside: untouched.
  EXPECT_EQ(pixel(pm, 5, 5)[3], 89);
  EXPECT_EQ(pixel(pm, 150, 100)[3], 0);
  // The top-left bracket runs along the top, 4.5 points outside the area.
  const auto bracket = pixel(pm, 50, 35);
  // The area's top is at 40, so the line's middle is at 35.5, the centre of pixel row 35.
  EXPECT_EQ(bracket[3], 255);
  EXPECT_EQ(bracket[0], 255);

  // Nothing at all without a selection.
  auto q = Painter::create(50, 50, 1);
  paint_selection(*q, {0, 0, 50, 50}, std::nullopt);
  const Pixmap empty = std::move(*q).finish();
  // Four bytes a pixel with alpha last, so this visits each alpha.
  for (std::size_t i = 3; i < empty.pixels.size(); i += 4) ASSERT_EQ(empty.pixels[i], 0);
}

}  // namespace
}  // namespace palvoro::area_cover
