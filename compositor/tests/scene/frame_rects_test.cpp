#include "compositor/src/scene/frame_rects.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"

namespace palvoro {
namespace {

TEST(FrameRects, AspectRatioFollowsTheCroppedSourceWithPadding) {
  EXPECT_NEAR(aspect_ratio(AspectRatio::Auto, 1920, 1080, 0.1), 0.2 + (1920.0 / 1080.0) * 0.8, 1e-12);
  // Padding above 0.45 counts as 0.45; portrait sources give the inverse.
  EXPECT_DOUBLE_EQ(aspect_ratio(AspectRatio::Auto, 1920, 1080, 0.6), aspect_ratio(AspectRatio::Auto, 1920, 1080, 0.45));
  EXPECT_NEAR(aspect_ratio(AspectRatio::Auto, 1080, 1920, 0.0), 1080.0 / 1920.0, 1e-12);
  EXPECT_DOUBLE_EQ(aspect_ratio(AspectRatio::R4x5, 1920, 1080, 0.1), 0.8);
}

TEST(FrameRects, FramePointsLieOnTheClampedRectangle) {
  const Rect01 r{0.9, 0.9, 0.5, 0.5};  // clamps to (0.5, 0.5, 0.5, 0.5)
  const Vec2 f = rect01::to_frame(r, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(f.x, 0.75);
  EXPECT_DOUBLE_EQ(f.y, 0.75);
  EXPECT_TRUE((Rect01{0, 0, 1.2, 1}.is_whole()));
}

TEST(FrameRects, OutputPixelMapsBackThroughTurnQuarterTurnsAndCrop) {
  ShownScreen s;
  s.center = {960, 540};
  s.size = {800, 600};
  s.pivot = s.center;
  s.angle = std::numbers::pi / 2;
  // The centre of a turned screen is the centre of the content.
  Vec2 c = output_to_content(s, 960, 540);
  EXPECT_NEAR(c.x, 0.5, 1e-12);
  EXPECT_NEAR(c.y, 0.5, 1e-12);
  // Unturned, the top-left corner of the screen, with a crop and one quarter turn.
  s.angle = 0;
  s.quarter_turns = 1;
  s.crop = {0.5, 0.0, 0.5, 0.5};
  c = output_to_content(s, 560, 240 + 600);  // u = 0, v = 1 -> (1, 1)
  EXPECT_NEAR(c.x, 1.0, 1e-12);
  EXPECT_NEAR(c.y, 0.5, 1e-12);
}

TEST(CameraLayoutFrame, BubbleInTheCorner) {
  Style st;
  st.camera.bubble_size = 0.2;
  st.camera.aspect = 1;
  st.camera.margin = 0.03;
  st.camera.corner = Corner::BottomRight;
  const LayoutFrame f = camera::layout_frame(st, CameraLayout::Bubble, false, 1920, 1080, 1280, 720);
  EXPECT_NEAR(f.camera_size.x, 216, 1e-9);
  EXPECT_NEAR(f.camera_center.x, 1920 - 32.4 - 108, 1e-9);
  EXPECT_NEAR(f.camera_center.y, 1080 - 32.4 - 108, 1e-9);
  EXPECT_NEAR(f.camera_radius, 108, 1e-9);
  EXPECT_EQ(f.visible, 1);
  // Hidden keeps a smaller bubble box but is not visible.
  const LayoutFrame h = camera::layout_frame(st, CameraLayout::Hidden, false, 1920, 1080, 1280, 720);
  EXPECT_NEAR(h.camera_size.x, 216 * 0.6, 1e-9);
  EXPECT_EQ(h.visible, 0);
}

TEST(CameraLayoutFrame, SideBySideStacksOnPortraitAndCapsTheScreenShare) {
  Style st;
  st.width = 1080;
  st.height = 1920;
  st.padding = 0;
  st.camera.split.padding = false;
  // A very tall screen content wants more than 0.72 of the frame.
  const LayoutFrame f = camera::layout_frame(st, CameraLayout::SideBySide, false, 1000, 5000, 640, 480);
  EXPECT_DOUBLE_EQ(f.screen_center.x, 540);
  EXPECT_NEAR(f.screen_size.y, 0.72 * 1920, 1e-9);
  EXPECT_NEAR(f.camera_size.y, 0.28 * 1920, 1e-9);
  EXPECT_LT(f.screen_center.y, f.camera_center.y);  // screen on top
  st.camera.split.flip = true;
  const LayoutFrame g = camera::layout_frame(st, CameraLayout::SideBySide, false, 1000, 5000, 640, 480);
  EXPECT_GT(g.screen_center.y, g.camera_center.y);
  EXPECT_EQ(g.camera_radius, 0);
}

TEST(CameraLayoutFrame, CutoutStandsOnTheBottomEdge) {
  Style st;
  st.camera.cutout.position_x = 2;  // counts as 1: the right edge
  st.camera.cutout.size = 0.5;
  const LayoutFrame f = camera::layout_frame(st, CameraLayout::Cutout, false, 1920, 1080, 1000, 1000);
  EXPECT_DOUBLE_EQ(f.camera_size.y, 540);
  EXPECT_DOUBLE_EQ(f.camera_center.x + f.camera_size.x / 2, 1920);
  EXPECT_DOUBLE_EQ(f.camera_center.y + f.camera_size.y / 2, 1080);
  EXPECT_EQ(f.cutout, 1);
}

TEST(CameraHelpers, QuietSpansIgnoreLoneSpikes) {
  EXPECT_EQ(camera::quiet_spans({0, 0, 1, 0, 0}, 0.5f, 0.1, 0.3),
            (std::vector<std::pair<double, double>>{{0, 0.5}}));
  // Two loud levels together break the run; the short pieces are dropped.
  const auto two = camera::quiet_spans({0, 0, 1, 1, 0, 0, 0, 0}, 0.5f, 0.1, 0.3);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_NEAR(two[0].first, 0.4, 1e-12);
  EXPECT_NEAR(two[0].second, 0.8, 1e-12);
}

}  // namespace
}  // namespace palvoro
