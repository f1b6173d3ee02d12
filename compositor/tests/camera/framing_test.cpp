/*
 * Tests the zoom framing against FakeScene, a scripted scene whose public fields each test fills
 * before asking. A target is the scale and offset wanted at a moment; the motion is where springs
 * chasing those targets have got to. Early tests check targets, jumps, joins and camera avoidance
 * by value. Later ones compare bit patterns: springs stepped together against springs stepped
 * alone, and motion_at against a reference walk that keeps nothing between calls.
 */
#include "compositor/src/scene/framing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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
  // Centre first, then size: this one covers x from 750 to 950 and y from 300 to 500.
  zoom::Rect camera_rect{{850, 400}, {200, 200}};
  std::optional<Span> join;  // a join transition over [start, end)
  // Mutable because the const camera_layer_rect appends to it; it is how a test learns which
  // layout the code under test settled on.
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
  // The same at every time, so any movement a test sees comes from the zooms and the springs, not
  // from the screen changing place.
  camera::ScreenLayout screen_layout(double) const override {
    return {{1000, 500}, {500, 250}, {800, 400}, {500, 250}, {900, 450}};
  }
  camera::ScreenLayout screen_layout_with_camera(double t, const zoom::Rect&) const override {
    return screen_layout(t);
  }
  // Records the layout asked for and returns camera_rect whatever that layout is, Hidden included.
  zoom::Rect camera_layer_rect(CameraLayout l, bool, Vec2, Vec2) const override {
    layouts_asked.push_back(l);
    return camera_rect;
  }
  std::optional<double> join_start_at(double t) const override {
    // Half open: with a join of 4.0 to 4.6, a time of 4.3 gives 4.0 and a time of 4.6 gives
    // nothing.
    if (join && join->start <= t && t < join->end) return join->start;
    return std::nullopt;
  }
  bool cut_between(double a, double b) const override {
    for (const Span& s : cuts) {
      // Open at a and closed at b, so consecutive steps count a cut once: one at 7 belongs to the
      // step that arrives at 7, not to the one that leaves it. Only the start is read, so an empty
      // span such as {7, 7} still works as a cut.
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

// Exact equality on purpose, as equal questions must get equal answers. A NaN in any compared
// field makes the result false.
bool same(const CameraMotion& a, const CameraMotion& b) {
  return a.scale.position == b.scale.position && a.offset_x.position == b.offset_x.position &&
         a.offset_y.position == b.offset_y.position && a.scale.velocity == b.scale.velocity;
}

TEST(Framing, StillWithoutZoomAndBeforeTheStart) {
  FakeScene scene;
  scene.zooms = {zoom_at(30, 32, 2, {0.5, 0.5})};
  // The last time is a full second before the zoom starts at 30, so the framing must not set off
  // early.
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
  // The first time is that of the frame before, the second the one asked about. Both lie inside
  // the zoom here, so nothing between them calls for a jump.
  const CameraTarget goal = camera::target_at(scene, 4.0, 4.0 + 1.0 / 60);
  EXPECT_DOUBLE_EQ(goal.scale, 2);
  EXPECT_FALSE(goal.snap);

  // Two frames into the zoom the spring is on its way: past 1, not yet at 2.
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
  // Frames 50 to 109 run from 0.83 s to 1.82 s, so they take in the rest before the zoom at 1 s as
  // well as the movement after it.
  for (int f = 50; f < 110; ++f) times.push_back(f / 60.0);
  times.push_back(1.01234);  // between two frames
  std::vector<CameraMotion> forward, backward;
  for (double t : times) forward.push_back(camera::motion_at(scene, t));
  for (auto it = times.rbegin(); it != times.rend(); ++it) backward.push_back(camera::motion_at(scene, *it));
  for (std::size_t i = 0; i < times.size(); ++i) {
    // The backward list is mirrored, so index i pairs with size - 1 - i. An answer that depended
    // on the question before it would differ here.
    EXPECT_TRUE(same(forward[i], backward[times.size() - 1 - i])) << times[i];
  }
}

TEST(Framing, InstantZoomsAndCutsJump) {
  FakeScene scene;
  // The last two zooms meet at 7 s with the same scale, so only the offset can show whether the
  // framing jumped or glided there.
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
  // The spring is still leaving the focus at 0.2, so it cannot be at the offset for 0.8 yet.
  EXPECT_NE(camera::motion_at(scene, 7.0).offset_x.position, after.offset.x);
}

TEST(Framing, AJoinHoldsTheZoomOfItsStart) {
  FakeScene scene;
  scene.zooms = {zoom_at(0, 4.2, 2, {0.3, 0.5}), zoom_at(4.2, 9, 3, {0.7, 0.5})};
  scene.join = Span{4.0, 4.6};
  // 4.4 lies inside the join, so the zoom in force at its start, 4.0, still counts although the
  // next one began at 4.2. By 4.7 the join is over and the scale is 3.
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
  // Only x moves; y stays at 250. The camera on the left covers 50 to 250, and the middle of the
  // free 250 to 950 is 600. The 600 wide one covers 400 to 950 of the area, 550 of its 900, so the
  // centre is kept. The last one starts at 960, past the area's edge at 950.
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
  // The default camera_rect would push the focus left; the off span around time 1 is what leaves
  // it at the centre.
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
    // The times in the cases are picked against these spans: 5 is under a slide that does not
    // allow the camera, 7 under one that does, 11 where full screen may not show, and 20 at the
    // very start of the off span.
    scene.slides = {{4, 8}};
    scene.slide_ok = {{6, 8}};
    scene.no_full = {{10, 12}};
    scene.off = {{20, 21}};
    // The result is dropped, as the fake returns the same screen anyway; the layout passed to
    // camera_layer_rect is what gets checked.
    camera::screen_layout_at(scene, c.t);
    ASSERT_EQ(scene.layouts_asked.size(), 1u) << c.name;
    EXPECT_EQ(scene.layouts_asked[0], c.want) << c.name;
  }
  FakeScene disabled;
  disabled.camera = true;
  disabled.style_.camera.enabled = false;
  camera::screen_layout_at(disabled, 1);
  // A disabled camera is not asked for a rectangle at all, whereas one inside an off span is asked
  // for with Hidden.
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

// A time that is not a number (or is infinite) matches no zoom: the walk ends
// within its bound and the framing rests, finite, where a time outside every
// zoom rests.
TEST(Framing, TimesThatAreNotNumbersEndTheWalk) {
  FakeScene scene;
  scene.zooms = {zoom_at(1, 20, 2, {0.25, 0.5})};
  const CameraMotion after = camera::motion_at(scene, 100);
  const CameraMotion before = camera::motion_at(scene, -1);
  ASSERT_EQ(after.scale.position, 1);
  struct Case {
    double t;
    // A reference, so the motion it names must outlive the loop; after and before are locals of
    // the test for that reason.
    const CameraMotion& expected;
  };
  for (const Case& c : {Case{std::nan(""), after}, Case{INFINITY, after}, Case{-INFINITY, before}}) {
    const CameraMotion m = camera::motion_at(scene, c.t);
    for (const Spring* s : {&m.scale, &m.offset_x, &m.offset_y}) {
      EXPECT_TRUE(std::isfinite(s->position)) << c.t;
      EXPECT_EQ(s->velocity, 0) << c.t;
    }
    EXPECT_TRUE(same(m, c.expected)) << c.t;
    EXPECT_EQ(m.offset(), c.expected.offset()) << c.t;
  }
}


namespace reference {

// The framing walk with its springs stepped one after another: what the
// side-by-side stepping must reproduce bit for bit.
CameraMotion motion_at(const camera::FramingScene& scene, double t) {
  // Works in two passes: back from t frame by frame, collecting targets until a frame is found
  // where the springs can be taken as at rest, then forward from there to t, stepping each spring
  // towards each target.
  const SpringConfig& spring = scene.style().zoom.screen_spring;
  const double fps = std::max<double>(scene.style().fps, 1);
  // g is the number of frames a spring needs to settle. The limit of two further seconds of frames
  // bounds the walk when targets keep changing, or when t is NaN and tv < 0 never holds.
  const double g = std::ceil(camera::settle_time(spring) * fps);
  const double limit = g + std::ceil(2 * fps);
  // The first frame at or after t. The small subtraction keeps a t that sits on a frame, give or
  // take rounding, from moving to the next one. At 60 fps, t = 1.01234 gives 61, so the walk
  // visits t itself, then frame 60 at 1.0 s.
  const double m = std::ceil((t - 1e-9) * fps);
  auto same_framing = [](const CameraTarget& a, const CameraTarget& b) {
    return a.scale == b.scale && a.offset.x == b.offset.x && a.offset.y == b.offset.y;
  };
  std::vector<CameraTarget> targets;
  std::vector<double> times;
  std::size_t u = 0, s = 0;
  for (std::size_t v = 0;; ++v) {
    const double frame = m - static_cast<double>(v);
    const double tv = v == 0 ? t : frame / fps;
    targets.push_back(camera::target_at(scene, (frame - 1) / fps, tv));
    times.push_back(tv);
    // Index 0 is the newest. u marks the newest frame of the current run of equal targets, so v -
    // u is how many frames back that run reaches.
    if (v > 0 && !same_framing(targets[v], targets[v - 1])) u = v;
    // A snap puts the springs at rest on its target, so nothing older can affect the answer.
    if (targets[v].snap) {
      s = v;
      break;
    }
    // A run of g equal frames has let the springs settle by its newest frame u, so the forward
    // pass can start there. A run reaching back before time 0 counts as settled too.
    if (tv < 0 || static_cast<double>(v - u) >= g) {
      s = u;
      break;
    }
    if (static_cast<double>(v) >= limit) {
      s = v;
      break;
    }
  }
  auto rest_on = [](const CameraTarget& e) {
    return CameraMotion{Spring::at_rest(e.scale), Spring::at_rest(e.offset.x), Spring::at_rest(e.offset.y)};
  };
  CameraMotion motion = rest_on(targets[s]);
  // Goes from old to new. With s = 0 it does not run and the motion rests on the target of t
  // itself; testing n >= 1 also keeps the unsigned index from wrapping.
  for (std::size_t n = s; n >= 1; --n) {
    const CameraTarget& e = targets[n - 1];
    if (e.snap) {
      motion = rest_on(e);
      continue;
    }
    // One frame long, except that the last step is shorter when t lies between two frames: 0.01234
    // s for t = 1.01234 at 60 fps.
    const double dt = times[n - 1] - times[n];
    // The scale has no precision of its own, so it takes the finer of the two axes.
    motion.scale.step(spring, e.scale, dt, std::min(e.precision.x, e.precision.y));
    motion.offset_x.step(spring, e.offset.x, dt, e.precision.x);
    motion.offset_y.step(spring, e.offset.y, dt, e.precision.y);
  }
  return motion;
}

bool identical(const Spring& a, const Spring& b) {
  // Comparing bits instead of values lets two equal NaNs match, which the NaN cases need, and
  // tells 0 from -0.
  auto bits = [](double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
  };
  return bits(a.position) == bits(b.position) && bits(a.velocity) == bits(b.velocity) &&
         bits(a.target) == bits(b.target) && bits(a.blend) == bits(b.blend) && a.overshot == b.overshot;
}

}  // namespace reference

TEST(Framing, SideBySideSpringsMatchOneAfterAnother) {
  // Springs that come to rest at different substeps, jump, overshoot, get a
  // target that is not a number, a bad configuration or an absurd step.
  struct Case {
    SpringConfig config;
    // One entry per spring. The three share a configuration and a time step but have their own
    // start, target and precision.
    std::array<double, 3> from, to, precision;
    double dt;
  };
  const SpringConfig screen = Style{}.zoom.screen_spring;
  SpringConfig loose = screen;
  loose.clamp = false;
  loose.damping = 3;
  SpringConfig bad = screen;
  bad.mass = 0;
  const double nan = std::nan("");
  // In the second case the middle spring's target, 1e-5, is already within its precision of 1e-3
  // while its neighbours have far to go, so the three finish at different times.
  const std::vector<Case> cases = {
      {screen, {1, 0, 0}, {2, 0.25, -0.1}, {1e-4, 2e-4, 1e-3}, 1.0 / 60},
      {screen, {1, 0, 0}, {2, 1e-5, 0.3}, {1e-4, 1e-3, 1e-4}, 0.5},
      {loose, {1, 0.2, 0}, {3, -0.2, 0}, {1e-4, 1e-4, 1e-4}, 0.25},
      {screen, {1, 0, 0}, {nan, 0.5, INFINITY}, {1e-4, 1e-4, 1e-4}, 1.0 / 30},
      {screen, {nan, 0, 0}, {2, 0.5, 0}, {1e-4, 1e-4, 1e-4}, 1.0 / 30},
      {bad, {1, 0, 0}, {2, 0.5, 0}, {1e-4, 1e-4, 1e-4}, 1.0 / 30},
      {screen, {1, 0, 0}, {2, 0.5, 0}, {1e-4, 1e-4, 1e-4}, 1000},
      {screen, {1, 0, 0}, {2, 0.5, 0}, {1e-4, 1e-4, 1e-4}, 0},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Case& k = cases[c];
    std::array<Spring, 3> alone, together;
    for (std::size_t j = 0; j < 3; ++j) alone[j] = together[j] = Spring::at_rest(k.from[j]);
    // These point into together, so stepping through the list changes that array in place while
    // alone is stepped separately from the same start.
    const std::array<Spring*, 3> list{&together[0], &together[1], &together[2]};
    // Several steps, so that overshoot and the damping blend carry over.
    for (int step = 0; step < 40; ++step) {
      for (std::size_t j = 0; j < 3; ++j) alone[j].step(k.config, k.to[j], k.dt, k.precision[j]);
      springs::step_together(list, k.config, k.to, k.dt, k.precision);
    }
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_TRUE(reference::identical(alone[j], together[j])) << "case " << c << " spring " << j;
    }
  }
}

TEST(Framing, MotionIsBitForBitTheOneAfterAnotherWalk) {
  // Zooms in and out, an instant zoom, a cut and a join, asked at frame
  // times, between frames, in order and out of it: whatever the walk before
  // on this thread, every answer is the one worked out from scratch.
  FakeScene scene;
  scene.zooms = {zoom_at(0.5, 3, 2.5, {0.2, 0.3}), zoom_at(3.2, 6, 1.8, {0.8, 0.7}),
                 zoom_at(7, 7.5, 3, {0.5, 0.5}, true), zoom_at(9, 12, 2, {0.1, 0.9})};
  scene.cuts = {{8, 8}};
  scene.join = Span{10, 10.4};
  scene.camera = true;
  for (int fps : {30, 60}) {
    scene.style_.fps = fps;
    std::vector<double> times;
    // 14 s runs two seconds past the end of the last zoom, so the return to rest is compared as
    // well.
    for (int f = 0; f < 14 * fps; ++f) times.push_back(static_cast<double>(f) / fps);
    // Steps of 0.7311 s wrapped at 14 s land mostly between frames and jump back to the beginning
    // again and again: number 19 is 13.89 s, number 20 is 0.62 s.
    for (int i = 0; i < 200; ++i) times.push_back(std::fmod(i * 0.7311, 14.0));
    // A second scene asked in between, with its own zooms and a stiffer
    // spring, must not leak into the first one's answers.
    FakeScene other = scene;
    other.zooms = {zoom_at(0.4, 5, 1.5, {0.6, 0.2}), zoom_at(8, 13, 2.2, {0.3, 0.3})};
    SpringConfig stiff = other.style_.zoom.screen_spring;
    stiff.stiffness *= 2;
    for (double t : times) {
      // Both scenes are asked at the same time t, one right after the other, so state kept from
      // the first would show up in the second.
      for (const FakeScene* sc : {&scene, &other}) {
        const CameraMotion a = camera::motion_at(*sc, t), b = reference::motion_at(*sc, t);
        ASSERT_TRUE(reference::identical(a.scale, b.scale) && reference::identical(a.offset_x, b.offset_x) &&
                    reference::identical(a.offset_y, b.offset_y))
            << "fps " << fps << " t " << t << (sc == &other ? " (other scene)" : "");
      }
      // The shutter's far end: the frame before, asked right after.
      const double before = t - 1.0 / fps;
      const CameraMotion a = camera::motion_at(scene, before), b = reference::motion_at(scene, before);
      ASSERT_TRUE(reference::identical(a.scale, b.scale) && reference::identical(a.offset_x, b.offset_x) &&
                  reference::identical(a.offset_y, b.offset_y))
          << "fps " << fps << " t " << before;
      // Swaps the other scene's spring after every time, so the same object at the same address
      // has a new configuration at the next question. An answer kept for that scene without regard
      // to its spring would be out of date.
      other.style_.zoom.screen_spring = other.style_.zoom.screen_spring == stiff ? scene.style_.zoom.screen_spring : stiff;
    }
  }
}

}  // namespace
}  // namespace palvoro
