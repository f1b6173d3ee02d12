#include "compositor/src/camera/framing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace palvoro {
namespace {

using camera::CameraMotion;
using camera::CameraTarget;

// A small scene: a 1000 × 500 canvas, the screen 800 × 400 in its middle, the
// padded area 900 × 450; a camera layer wherever `camera_rect` says.
class FakeScene : public camera::FramingScene {
 public:
  Style style_;
  std::vector<ZoomSegment> zooms;
  bool camera = false;
  CameraLayout layout = CameraLayout::Bubble;
  std::vector<Span> off, slide_ok, no_full, slides, cuts;
  zoom::Rect camera_rect{{850, 400}, {200, 200}};
  std::optional<Span> join;  // a join transition over [start, end)
  mutable std::vector<CameraLayout> layouts_asked;

  const Style& style() const override { return style_; }
  std::span<const ZoomSegment> zoom_segments() const override { return zooms; }
  bool has_camera() const override { return camera; }
  Vec2 camera_picture_size() const override { return {1280, 720}; }
  std::span<const Span> camera_off_spans() const override { return off; }
  std::span<const Span> camera_slide_spans() const override { return slide_ok; }
  std::span<const Span> no_fullscreen_spans() const override { return no_full; }
  CameraLayout camera_layout_at(double) const override { return layout; }
  bool slide_shown_at(double t) const override { return spans::contains(slides, t); }
  Vec2 content_size_at(double) const override { return {1920, 1080}; }
  camera::ScreenLayout screen_layout(double) const override {
    return {{1000, 500}, {500, 250}, {800, 400}, {500, 250}, {900, 450}};
  }
  camera::ScreenLayout screen_layout_with_camera(double t, const zoom::Rect&) const override {
    return screen_layout(t);
  }
  zoom::Rect camera_layer_rect(CameraLayout l, bool, Vec2, Vec2) const override {
    layouts_asked.push_back(l);
    return camera_rect;
  }
  std::optional<double> join_start_at(double t) const override {
    if (join && join->start <= t && t < join->end) return join->start;
    return std::nullopt;
  }
  bool cut_between(double a, double b) const override {
    for (const Span& s : cuts) {
      if (a < s.start && s.start <= b) return true;
    }
    return false;
  }
};

ZoomSegment zoom_at(double start, double end, double scale, Vec2 focus, bool instant = false) {
  ZoomSegment z;
  z.fixed = true;
  z.target = focus;
  z.start = start;
  z.end = end;
  z.level = scale;
  z.instant = instant;
  return z;
}

bool same(const CameraMotion& a, const CameraMotion& b) {
  return a.scale.position == b.scale.position && a.offset_x.position == b.offset_x.position &&
         a.offset_y.position == b.offset_y.position && a.scale.velocity == b.scale.velocity;
}

TEST(Framing, StillWithoutZoomAndBeforeTheStart) {
  FakeScene scene;
  scene.zooms = {zoom_at(30, 32, 2, {0.5, 0.5})};
  for (double t : {-1.0, 0.0, 10.0, 29.0}) {
    const CameraMotion m = camera::motion_at(scene, t);
    EXPECT_EQ(m.scale.position, 1) << t;
    EXPECT_EQ(m.scale.velocity, 0) << t;
    EXPECT_EQ(m.offset(), (Vec2{0, 0})) << t;
  }
}

TEST(Framing, AZoomIsReachedWithinTheSettleTimeWhateverTheOrderOfFrames) {
  FakeScene scene;
  scene.zooms = {zoom_at(1, 20, 2, {0.25, 0.5})};
  const CameraTarget goal = camera::target_at(scene, 4.0, 4.0 + 1.0 / 60);
  EXPECT_DOUBLE_EQ(goal.scale, 2);
  EXPECT_FALSE(goal.snap);

  const CameraMotion early = camera::motion_at(scene, 1.0 + 2.0 / 60);
  EXPECT_GT(early.scale_value(), 1);
  EXPECT_LT(early.scale_value(), 2);

  const double settle = camera::settle_time(scene.style_.zoom.screen_spring);
  EXPECT_GT(settle, 0.1);
  EXPECT_LE(settle, 5);
  const CameraMotion settled = camera::motion_at(scene, 1.0 + settle + 0.05);
  EXPECT_NEAR(settled.scale_value(), goal.scale, 0.002);
  EXPECT_NEAR(settled.offset_x.position, goal.offset.x, goal.precision.x * 2);

  std::vector<double> times;
  for (int f = 50; f < 110; ++f) times.push_back(f / 60.0);
  times.push_back(1.01234);  // between two frames
  std::vector<CameraMotion> forward, backward;
  for (double t : times) forward.push_back(camera::motion_at(scene, t));
  for (auto it = times.rbegin(); it != times.rend(); ++it) backward.push_back(camera::motion_at(scene, *it));
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_TRUE(same(forward[i], backward[times.size() - 1 - i])) << times[i];
  }
}

TEST(Framing, InstantZoomsAndCutsJump) {
  FakeScene scene;
  scene.zooms = {zoom_at(2, 3, 2.5, {0.3, 0.3}, true), zoom_at(5, 7, 2, {0.2, 0.5}), zoom_at(7, 9, 2, {0.8, 0.5})};
  scene.cuts = {{7, 7}};
  const double fps = 60;

  // The first frame of the instant zoom is already there.
  const CameraMotion in = camera::motion_at(scene, 2.0);
  EXPECT_EQ(in.scale_value(), camera::target_at(scene, 2.0 - 1 / fps, 2.0).scale);
  EXPECT_DOUBLE_EQ(in.scale_value(), 2.5);
  // And the first frame after it ends is back at rest.
  const CameraMotion out = camera::motion_at(scene, 3.0);
  EXPECT_EQ(out.scale_value(), 1);
  EXPECT_EQ(out.offset(), (Vec2{0, 0}));

  // A cut at 7 s moves the framing to the new focus at once...
  const CameraTarget after = camera::target_at(scene, 7.0 - 1 / fps, 7.0);
  EXPECT_TRUE(after.snap);
  EXPECT_EQ(camera::motion_at(scene, 7.0).offset_x.position, after.offset.x);
  // ...where a join without a cut glides.
  scene.cuts.clear();
  EXPECT_NE(camera::motion_at(scene, 7.0).offset_x.position, after.offset.x);
}

TEST(Framing, AJoinHoldsTheZoomOfItsStart) {
  FakeScene scene;
  scene.zooms = {zoom_at(0, 4.2, 2, {0.3, 0.5}), zoom_at(4.2, 9, 3, {0.7, 0.5})};
  scene.join = Span{4.0, 4.6};
  EXPECT_DOUBLE_EQ(camera::target_at(scene, 4.3, 4.4).scale, 2);
  EXPECT_DOUBLE_EQ(camera::target_at(scene, 4.6, 4.7).scale, 3);
  // An instant zoom at the join's time is not held back.
  scene.zooms[1].instant = true;
  EXPECT_DOUBLE_EQ(camera::target_at(scene, 4.3, 4.4).scale, 3);
}

TEST(Framing, FocusKeepsClearOfTheCamera) {
  const zoom::Rect area{{500, 250}, {900, 450}};  // x from 50 to 950
  struct Case {
    const char* name;
    CameraLayout layout;
    zoom::Rect cam;
    Vec2 want;
  };
  const Case cases[] = {
      // Bubble from 750 to 950: the free part runs 50..750.
      {"bubble bottom right", CameraLayout::Bubble, {{850, 400}, {200, 100}}, {400, 250}},
      {"bubble on the left", CameraLayout::Cutout, {{150, 400}, {200, 100}}, {600, 250}},
      {"more than half covered", CameraLayout::Bubble, {{700, 400}, {600, 100}}, {500, 250}},
      {"outside the area", CameraLayout::Bubble, {{980, 400}, {40, 100}}, {500, 250}},
      {"side by side never moves it", CameraLayout::SideBySide, {{850, 400}, {200, 100}}, {500, 250}},
  };
  for (const Case& c : cases) {
    FakeScene scene;
    scene.camera = true;
    scene.layout = c.layout;
    scene.camera_rect = c.cam;
    EXPECT_EQ(camera::focus_clear_of_camera(scene, 1, area), c.want) << c.name;
  }
  FakeScene off;
  off.camera = true;
  off.off = {{0, 2}};
  EXPECT_EQ(camera::focus_clear_of_camera(off, 1, area), area.center);
}

TEST(Framing, EffectiveCameraLayout) {
  struct Case {
    const char* name;
    CameraLayout layout;
    double t;
    CameraLayout want;
  };
  const Case cases[] = {
      {"side by side stays", CameraLayout::SideBySide, 1, CameraLayout::SideBySide},
      {"side by side under a slide", CameraLayout::SideBySide, 5, CameraLayout::Hidden},
      {"side by side under a camera slide", CameraLayout::SideBySide, 7, CameraLayout::SideBySide},
      {"full screen stays", CameraLayout::Fullscreen, 1, CameraLayout::Fullscreen},
      {"full screen where it may not show", CameraLayout::Fullscreen, 11, CameraLayout::Hidden},
      {"bubble under a slide", CameraLayout::Bubble, 5, CameraLayout::Bubble},
      {"camera off", CameraLayout::Bubble, 20, CameraLayout::Hidden},
  };
  for (const Case& c : cases) {
    FakeScene scene;
    scene.camera = true;
    scene.layout = c.layout;
    scene.slides = {{4, 8}};
    scene.slide_ok = {{6, 8}};
    scene.no_full = {{10, 12}};
    scene.off = {{20, 21}};
    camera::screen_layout_at(scene, c.t);
    ASSERT_EQ(scene.layouts_asked.size(), 1u) << c.name;
    EXPECT_EQ(scene.layouts_asked[0], c.want) << c.name;
  }
  FakeScene disabled;
  disabled.camera = true;
  disabled.style_.camera.enabled = false;
  camera::screen_layout_at(disabled, 1);
  EXPECT_TRUE(disabled.layouts_asked.empty());
}

TEST(Framing, ZeroFramesPerSecondCountsAsOne) {
  FakeScene zero, one;
  zero.zooms = one.zooms = {zoom_at(1, 20, 2, {0.25, 0.5})};
  zero.style_.fps = 0;
  one.style_.fps = 1;
  for (double t : {1.0, 1.5, 2.0, 3.7}) {
    EXPECT_TRUE(same(camera::motion_at(zero, t), camera::motion_at(one, t))) << t;
  }
}

TEST(Framing, TimesThatAreNotNumbersEndTheWalk) {
  FakeScene scene;
  scene.zooms = {zoom_at(1, 20, 2, {0.25, 0.5})};
  const CameraMotion m = camera::motion_at(scene, std::nan(""));
  (void)m;  // bounded and without a crash is all that is asked
}

}  // namespace
}  // namespace palvoro
