// Easing, part entrances and exits, and join motion.

#include <gtest/gtest.h>

#include <cmath>

#include "project/src/motion/motion.h"

namespace palvoro {
namespace {

// Short names for the enum values, so that a call fits on one line with the numbers it is checked
// against.
constexpr Feel kOff = Feel::Off, kCalm = Feel::Calm, kLively = Feel::Lively, kCrisp = Feel::Crisp;
constexpr Entrance kFade = Entrance::Fade, kRise = Entrance::Rise, kSlideLeft = Entrance::SlideLeft,
                   kSlideRight = Entrance::SlideRight;

void expect_near(const PartTransform& a, const PartTransform& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.scale, b.scale, 1e-12);
  EXPECT_NEAR(a.opacity, b.opacity, 1e-12);
}

TEST(MotionCurves, EaseProgress) {
  EXPECT_EQ(ease_progress(0.3, kOff), 1.0);
  EXPECT_EQ(ease_progress(1.7, kCalm), 1.0);
  EXPECT_NEAR(ease_progress(0, kLively), 0.0, 1e-12);
  // This fits a cubic ease-out: 1 - (1 - 0.5)^3 = 0.875.
  EXPECT_NEAR(ease_progress(0.5, kCrisp), 0.875, 1e-12);
  // A value outside the enum must fall back to the calm curve.
  EXPECT_NEAR(ease_progress(0.5, static_cast<Feel>(9)), ease_progress(0.5, kCalm), 1e-12);
  // The lively curve overshoots before it settles at 1.
  EXPECT_GT(ease_progress(0.8, kLively), 1.0);
  EXPECT_NEAR(ease_progress(1, kLively), 1.0, 1e-12);
  EXPECT_EQ(ease_progress(std::nan(""), kCalm), 0.0);
}

TEST(MotionCurves, PartTransform) {
  for (Feel feel : {kCalm, kLively, kCrisp}) {
    // Opacity follows the raw progress: 0.5 gives 0.5 under the three feels, although crisp easing
    // would turn 0.5 into 0.875.
    expect_near(transitions::part_transform(kFade, feel, 0.5, true), {0, 0, 1, 0.5});
  }
  expect_near(transitions::part_transform(kFade, kOff, 0.5, true), {});
  expect_near(transitions::part_transform(Entrance::None, kCalm, 0.5, true), {});
  expect_near(transitions::part_transform(kSlideLeft, kCalm, 1, false), {});
  // Progress measures presence, so for an exit 1 is still in place and 0 is gone. Exit and
  // entrance use opposite sides: slide-left leaves towards -0.35 and comes in from +0.35.
  expect_near(transitions::part_transform(kSlideLeft, kCalm, 0, false), {-0.35, 0, 0.97, 0});
  expect_near(transitions::part_transform(kSlideLeft, kCalm, 0, true), {0.35, 0, 0.97, 0});
  // Progress -3 is clamped to 0, which gives the same start pose as progress 0.
  expect_near(transitions::part_transform(kSlideRight, kCrisp, -3, true), {-0.35, 0, 0.97, 0});
  expect_near(transitions::part_transform(kRise, kCalm, 1, true), {0, 0, 1, 1});
}

TEST(MotionCurves, JoinMotion) {
  const JoinMotion push = joins::join_motion(3, kCalm, 0.5);
  EXPECT_NEAR(push.in_x, 0.5, 1e-12);
  EXPECT_NEAR(push.out_x, -0.5, 1e-12);
  EXPECT_FALSE(push.blend);

  // The finished state is the default motion with the outgoing side hidden. With the feel off, or
  // for join 0, it is reached at once, even at progress 0.3.
  JoinMotion done;
  done.out_opacity = 0;
  EXPECT_EQ(joins::join_motion(2, kCalm, 1), done);
  EXPECT_EQ(joins::join_motion(2, kOff, 0.3), done);
  EXPECT_EQ(joins::join_motion(0, kCalm, 0.3), done);
  done.blend = true;
  // Progress 2 counts as 1, and join 4 keeps its blend flag after it has finished.
  EXPECT_EQ(joins::join_motion(4, kCalm, 2), done);

  const JoinMotion dissolve = joins::join_motion(1, kCalm, 0.5);
  EXPECT_TRUE(dissolve.blend);
  EXPECT_NEAR(dissolve.out_opacity, 0.5, 1e-12);
  const JoinMotion zoom = joins::join_motion(4, kCrisp, 0);
  EXPECT_NEAR(zoom.in_scale, 0.92, 1e-12);
  EXPECT_NEAR(zoom.out_opacity, 1.0, 1e-12);
  EXPECT_NEAR(joins::join_motion(2, kCalm, 0).in_opacity, 0.0, 1e-12);
}

TEST(MotionCurves, PlacementIdentity) {
  // Scale has a tolerance, so an error of 1e-10 passes, while an offset of 1e-12 already fails.
  // Opacity has to reach 1: 2 passes and 0.99 does not.
  EXPECT_TRUE(placement::is_identity({0, 0, 1.0000000001, 1}));
  EXPECT_TRUE(placement::is_identity({-0.0, 0, 1, 2}));
  EXPECT_FALSE(placement::is_identity({0, 0, 1, 0.99}));
  EXPECT_FALSE(placement::is_identity({std::nan(""), 0, 1, 1}));
  EXPECT_FALSE(placement::is_identity({0, 1e-12, 1, 1}));
}

}  // namespace
}  // namespace palvoro
