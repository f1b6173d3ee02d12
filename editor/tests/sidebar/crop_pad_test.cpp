// The crop pad: its size rule, corner and body drags as tables, and a corner
// dragged headless.

#include "editor/src/sidebar/crop_pad.h"

#include <gtest/gtest.h>

#include "ui-kit/src/widgets/install.h"

namespace palvoro::crop_pad {
namespace {

TEST(CropPad, HeightFollowsTheFrameWithinItsLimits) {
  EXPECT_FLOAT_EQ(pad_height(300, 0.5625), 168.75f);
  EXPECT_FLOAT_EQ(pad_height(500, 0.5625), 220);
  EXPECT_FLOAT_EQ(pad_height(50, 0.5625), 60);
}

TEST(CropPad, CornersStopShortAndTheBodyStaysInside) {
  struct Case {
    const char* name;
    Rect01 crop;
    int corner;
    double px, py;
    Rect01 want;
  };
  const Case cases[] = {
      {"top-left past bottom-right", {0.2, 0.2, 0.4, 0.4}, 0, 0.9, 0.95, {0.55, 0.55, 0.05, 0.05}},
      {"bottom-right outside the pad", {0.2, 0.2, 0.4, 0.4}, 3, 1.7, -3, {0.2, 0.2, 0.8, 0.05}},
      {"top-right to the corner", {0.2, 0.2, 0.4, 0.4}, 1, 1.0, 0.0, {0.2, 0.0, 0.8, 0.6}},
      {"whole frame shrunk", {0, 0, 1, 1}, 2, 0.25, 0.5, {0.25, 0, 0.75, 0.5}},
  };
  for (const Case& c : cases) {
    const Rect01 got = drag_corner(c.crop, c.corner, c.px, c.py);
    EXPECT_NEAR(got.x, c.want.x, 1e-12) << c.name;
    EXPECT_NEAR(got.y, c.want.y, 1e-12) << c.name;
    EXPECT_NEAR(got.width, c.want.width, 1e-12) << c.name;
    EXPECT_NEAR(got.height, c.want.height, 1e-12) << c.name;
  }
  EXPECT_EQ(drag_body({0, 0, 1, 1}, 0.3, 0.2), (Rect01{0, 0, 1, 1}));  // the whole frame cannot move
  EXPECT_EQ(drag_body({0.1, 0.1, 0.5, 0.5}, 0.9, -0.4), (Rect01{0.5, 0, 0.5, 0.5}));
  // Stored wider than the frame: moved as its clamped form, only x and y written.
  const Rect01 wide = drag_body({0.3, 0.2, 1.4, 0.5}, 0.1, 0.1);
  EXPECT_EQ(wide.x, 0);
  EXPECT_DOUBLE_EQ(wide.y, 0.3);
  EXPECT_EQ(wide.width, 1.4);
}

TEST(CropPad, ACornerIsDraggedOnThePad) {
  ui_kit::Host host;
  ui_kit::install(host);
  Rect01 crop{0, 0, 1, 1};
  bool dragged = false;
  double time = 1;
  auto frame = [&](ui_kit::Vec2 at, bool down) {
    ui_kit::FrameInput in;
    in.time = time += 1.0 / 60;
    in.pointer = at;
    in.primary_down = down;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui area = ui.child(ui_kit::Rect::from_size({10, 10}, {300, 400}));
    dragged = show(area, crop, 0.5);  // a pad 300 × 150 at (10, 10)
    host.end_frame();
  };
  frame({310, 160}, false);
  frame({310, 160}, true);
  frame({280, 140}, true);
  frame({235, 85}, true);  // three quarters across, half down
  EXPECT_TRUE(dragged);
  frame({235, 85}, false);
  EXPECT_NEAR(crop.width, 0.75, 1e-3);
  EXPECT_NEAR(crop.height, 0.5, 1e-3);
  EXPECT_EQ(crop.x, 0);
}

}  // namespace
}  // namespace palvoro::crop_pad
