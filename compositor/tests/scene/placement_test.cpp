// Where the screen and the camera sit at a time: the zoomed view, slides,
// part motion, the camera layer's springs and the point mappings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/testing/testing.h"
#include "compositor/src/scene/scene.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/tests/scene/project_scene.h"

namespace palvoro {
namespace {

class PlacementTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    auto f = test::RecordingFixture::one_session(10);
    f.move(1100, 960, 540);
    f.write(dir());
    auto r = LoadedRecording::load(dir());
    ASSERT_TRUE(r) << test::error_text(r);
    rec_ = std::move(*r);
  }

  static Style plain() {
    Style s;
    s.cursor.hide_while_typing = false;
    return s;
  }

  Scene scene(Style style = plain(), std::vector<Slice> slices = {}) {
    Scene sc = test::project_scene(rec_, style, std::move(slices));
    sc.zoom_track.clear();
    return sc;
  }

  static ZoomSegment zoom(double start, double end, double level, Vec2 target) {
    ZoomSegment z;
    z.fixed = true;
    z.target = target;
    z.start = start;
    z.end = end;
    z.level = level;
    return z;
  }

  LoadedRecording rec_;
};

TEST_F(PlacementTest, WithoutZoomOrJoinsTheViewIsTheScreen) {
  const Scene sc = scene();
  const ScreenPlacement p = sc.screen_placement(3);
  EXPECT_EQ(p.view_centre, p.screen.centre);
  EXPECT_EQ(p.view_size, p.screen.size);
  EXPECT_EQ(p.opacity, 1);
  // The default style pads the screen inside a 1920 × 1080 frame.
  EXPECT_NEAR(p.screen.centre.x, 960, 1e-6);
  EXPECT_LT(p.screen.size.x, 1920);
  EXPECT_GT(p.screen.size.x, 1500);
  const ViewFocus f = sc.view_focus_at(3);
  EXPECT_NEAR(f.zoom, 1, 1e-12);
  EXPECT_NEAR(f.x, 0.5, 1e-12);
}

TEST_F(PlacementTest, AZoomSettlesOnItsLevelAroundItsTargetAndLetsGoAfter) {
  Scene sc = scene();
  sc.zoom_track.push_back(zoom(2, 6, 2, {0.75, 0.25}));
  // Settled inside the zoom: twice the screen, the target shown.
  const ScreenPlacement in = sc.screen_placement(5);
  EXPECT_NEAR(in.view_size.x / in.screen.size.x, 2, 0.01);
  const Vec2 target = sc.output_point_at(5, 0.75, 0.25);
  EXPECT_GT(target.x, 0);
  EXPECT_LT(target.x, 1920);
  EXPECT_GT(target.y, 0);
  EXPECT_LT(target.y, 1080);
  // Moving in: between 1 and 2.
  const double mid = sc.screen_placement(2.15).view_size.x / in.screen.size.x;
  EXPECT_GT(mid, 1.01);
  EXPECT_LT(mid, 1.99);
  // Long after: back to the screen.
  const ScreenPlacement after = sc.screen_placement(9.5);
  EXPECT_NEAR(after.view_size.x, after.screen.size.x, 0.5);
  // The same answers whatever was asked before and inside a frame or not.
  memo::FrameScope frame;
  EXPECT_EQ(sc.screen_placement(2.15).view_size.x, mid * in.screen.size.x);
  EXPECT_EQ(sc.screen_placement(2.15).view_centre, sc.screen_placement(2.15).view_centre);
}

TEST_F(PlacementTest, PointsMapThroughTheCropAndTheZoomedView) {
  Style st = plain();
  st.output.crop = Rect01{0.5, 0, 0.5, 1};
  const Scene sc = scene(st);
  const ScreenPlacement p = sc.screen_placement(1);
  // The crop's left edge lands on the screen's left edge.
  const Vec2 left = sc.output_point_at(1, 0.5, 0.5);
  EXPECT_NEAR(left.x, p.view_centre.x - p.view_size.x / 2, 1e-6);
  EXPECT_NEAR(left.y, p.view_centre.y, 1e-6);
  // In recorded pixels: the far corner of a 1920 × 1080 picture.
  const Vec2 corner = sc.output_point_of_pixel(1, {1920, 1080});
  EXPECT_NEAR(corner.x, p.view_centre.x + p.view_size.x / 2, 1e-6);
  EXPECT_NEAR(corner.y, p.view_centre.y + p.view_size.y / 2, 1e-6);
}

TEST_F(PlacementTest, AZoomOnTheRecordingLeavesASlideAlone) {
  Slice rec1, slide, rec2;
  rec1.source_end_ms = 3000;
  slide.slide = SlideRef{7, 2000, false};
  slide.source_start_ms = 3000;
  slide.source_end_ms = 3000;
  rec2.source_start_ms = 3000;
  rec2.source_end_ms = 10000;
  Scene sc = scene(plain(), {rec1, slide, rec2});
  sc.zoom_track.push_back(zoom(1, 9, 2, {0.5, 0.5}));
  const ScreenPlacement on_slide = sc.screen_placement(4.5);
  EXPECT_EQ(on_slide.view_size, on_slide.screen.size);
  const ScreenPlacement on_recording = sc.screen_placement(2.9);
  EXPECT_GT(on_recording.view_size.x, on_recording.screen.size.x * 1.2);
  // A zoom placed on the slide does zoom it.
  ZoomSegment own = zoom(3.2, 4.8, 1.5, {0.5, 0.5});
  own.on_slide = true;
  sc.zoom_track.insert(sc.zoom_track.begin(), own);
  const ScreenPlacement zoomed_slide = sc.screen_placement(4.5);
  EXPECT_GT(zoomed_slide.view_size.x, zoomed_slide.screen.size.x * 1.2);
}

TEST_F(PlacementTest, TheOpeningMovesAndFadesTheScreenIn) {
  Style st = plain();
  st.motion = MotionStyle{};
  st.motion.opening = Entrance::Fade;
  st.motion.opening_ms = 600;
  const Scene sc = scene(st);
  const auto m = sc.part_motion_at(0.15);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->progress, 0.25, 1e-9);
  EXPECT_LT(m->opacity, 1);
  EXPECT_LT(sc.screen_placement(0.15).opacity, 1);
  EXPECT_EQ(sc.screen_placement(3).opacity, 1);
  // With the motion off, nothing moves.
  EXPECT_EQ(scene().screen_placement(0.15).opacity, 1);
}

TEST_F(PlacementTest, TheCameraPopsInAfterTheOpeningAndOutBeforeTheEnding) {
  Style st = plain();
  st.motion = MotionStyle{};  // calm, opening 900 ms, ending 700 ms, camera pop on
  const Scene sc = scene(st);
  // In from 0.6 × 900 ms over the calm pop of 450 ms; out 0.4 × 700 ms
  // before the end.
  struct Case {
    double t;
    double progress;
  };
  for (const Case c : {Case{0.3, 0}, Case{0.54, 0}, Case{0.765, 0.8}, Case{2, 1}, Case{9.2, 1}, Case{9.5, 1.6 * 220 / 450}, Case{9.72, 0}}) {
    const auto [progress, scale] = sc.camera_pop_at(c.t);
    EXPECT_NEAR(progress, c.progress, 1e-9) << c.t;
    EXPECT_GE(scale, 0.6) << c.t;
    EXPECT_LE(scale, 1) << c.t;
  }
  EXPECT_EQ(sc.camera_pop_at(5), std::make_pair(1.0, 1.0));
  // Without the pop nothing changes.
  Style off = st;
  off.motion.camera_pop = false;
  EXPECT_EQ(scene(off).camera_pop_at(0.3), std::make_pair(1.0, 1.0));
}

TEST_F(PlacementTest, TheCameraLayerSettlesOnItsLayoutFromAWarmUpThatStartsAtZero) {
  Scene sc = scene();
  EXPECT_FALSE(sc.camera_motion(1));
  sc.camera = CameraTrack{};
  sc.camera->picture_size = {1280, 720};
  sc.camera->layout_spans.push_back({0, 10, CameraLayout::Bubble});
  const std::array<double, 11> target = sc.camera_layout_target(5, false);
  const auto m = sc.camera_motion(5);
  ASSERT_TRUE(m);
  // At rest on its target: the bubble's centre and size, fully shown.
  EXPECT_NEAR(m->camera_centre.x, target[4], 0.5);
  EXPECT_NEAR(m->camera_size.x, target[6], 0.5);
  EXPECT_NEAR(m->weight, 1, 1e-3);
  // Early on the warm-up starts at 0, where the layout already holds.
  const auto early = sc.camera_motion(0.5);
  ASSERT_TRUE(early);
  EXPECT_NEAR(early->camera_centre.x, target[4], 0.5);
  // Hidden from 6 s: the weight falls away over the next frames.
  sc.camera->layout_spans = {{0, 6, CameraLayout::Bubble}, {6, 10, CameraLayout::Hidden}};
  const double w1 = sc.camera_motion(6.1)->weight, w2 = sc.camera_motion(7.5)->weight;
  EXPECT_LT(w1, 1);
  EXPECT_GT(w1, w2);
  EXPECT_NEAR(w2, 0, 0.01);
  // The camera rectangle is given only while the camera is at least half shown.
  EXPECT_TRUE(sc.camera_rect_at(5));
  EXPECT_FALSE(sc.camera_rect_at(8));
  // A switched-off camera has no motion.
  sc.style.camera.enabled = false;
  EXPECT_FALSE(sc.camera_motion(5));
}

TEST_F(PlacementTest, AnswersStayFiniteForTimesThatAreNot) {
  Scene sc = scene();
  sc.zoom_track.push_back(zoom(2, 6, 2, {0.75, 0.25}));
  sc.camera = CameraTrack{};
  sc.camera->layout_spans.push_back({0, 10, CameraLayout::Bubble});
  for (double t : {std::nan(""), -5.0, 1e12, std::numeric_limits<double>::infinity()}) {
    const ScreenPlacement p = sc.screen_placement(t);
    EXPECT_TRUE(std::isfinite(p.view_centre.x) && std::isfinite(p.view_size.y)) << t;
    const auto m = sc.camera_motion(t);
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::isfinite(m->camera_centre.x)) << t;
  }
}

}  // namespace
}  // namespace palvoro
