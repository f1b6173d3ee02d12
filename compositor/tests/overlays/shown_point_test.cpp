// Points of the recording placed on the screen as the frame draws it:
// inset band, device quarter turns and rotation.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/scene/frame_rects.h"

namespace palvoro::overlays {
namespace {

CalloutFrameInput frame_input(int turns, double angle) {
  CalloutFrameInput in;
  in.out_w = 1920, in.out_h = 1080;
  in.shown.center = {600, 400};
  in.shown.size = {800, 450};
  in.shown.pivot = {600, 400};
  in.shown.quarter_turns = turns;
  in.shown.angle = angle;
  in.shown.crop = Rect01{0, 0, 1, 1};
  return in;
}

TEST(ShownPoint, CornersWithTurnsRotationAndInset) {
  const Scene scene;
  struct Case {
    int turns;
    double angle;
    Vec2 p, want;
  };
  const double q = std::numbers::pi / 2;
  const Case cases[] = {
      {0, 0, {0, 0}, {200, 175}},       // the top left corner
      {0, 0, {1, 1}, {1000, 625}},
      {1, 0, {0, 0}, {1000, 175}},      // a quarter turn puts it top right
      {2, 0, {0, 0}, {1000, 625}},
      {3, 0, {0, 0}, {200, 625}},
      {0, q, {1, 0.5}, {600, 800}},     // the right edge's middle, turned down
      {-1, 0, {0, 0}, {200, 625}},      // -1 turns is 3
  };
  for (const Case& c : cases) {
    const Vec2 o = shown_point(scene, frame_input(c.turns, c.angle), c.p);
    EXPECT_NEAR(o.x, c.want.x, 1e-9) << c.turns << " " << c.angle;
    EXPECT_NEAR(o.y, c.want.y, 1e-9) << c.turns << " " << c.angle;
  }
  // The inset band (40 reference px at zoom 1) shrinks the content.
  Scene inset;
  inset.style.inset.size = 40;
  const Vec2 o = shown_point(inset, frame_input(0, 0), {0, 0});
  EXPECT_NEAR(o.x, 240, 1e-9);
  EXPECT_NEAR(o.y, 215, 1e-9);
}

// Mapping to the output and back through the pointer-hit mapping gives the
// point again, for every turn and angle.
TEST(ShownPoint, RoundTripsThroughTheOutputToContentMapping) {
  const Scene scene;
  for (int turns = 0; turns < 4; ++turns) {
    for (double angle : {0.0, 0.3, -1.2, std::numbers::pi / 2}) {
      const CalloutFrameInput in = frame_input(turns, angle);
      for (Vec2 p : {Vec2{0.1, 0.2}, Vec2{0.9, 0.4}, Vec2{0.5, 0.5}}) {
        const Vec2 o = shown_point(scene, in, p);
        const Vec2 back = output_to_content(in.shown, o.x, o.y);
        EXPECT_NEAR(back.x, p.x, 1e-9) << turns << " " << angle;
        EXPECT_NEAR(back.y, p.y, 1e-9) << turns << " " << angle;
      }
    }
  }
}

}  // namespace
}  // namespace palvoro::overlays
