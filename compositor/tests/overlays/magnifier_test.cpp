#include "compositor/src/overlays/magnifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace palvoro::magnifier {
namespace {

PlacedMagnifier span(double start, double end, double mag = 2, double radius = 0.15) {
  PlacedMagnifier m;
  m.start = start;
  m.end = end;
  m.magnification = mag;
  m.radius = radius;
  return m;
}

TEST(MagnifierPhase, OpensClosesAndGlidesBetweenChainedLoupes) {
  const std::vector<PlacedMagnifier> one{span(0, 1)};
  const std::vector<PlacedMagnifier> short_one{span(0, 0.4)};
  const std::vector<PlacedMagnifier> chained{span(0, 1, 2, 0.1), span(1.2, 2, 4, 0.3)};
  const std::vector<PlacedMagnifier> apart{span(0, 1), span(2, 3)};
  struct Case {
    const char* name;
    const std::vector<PlacedMagnifier>* spans;
    double t;
    bool shows;
    double opacity, size, mag, radius;
  };
  const Case cases[] = {
      {"opening starts at 55 %", &one, 0.0, true, 0.0, 0.55, 2, 0.15},
      {"half way through the 0.3 s opening (ease-out cubic)", &one, 0.15, true, 0.875, 0.55 + 0.45 * 0.875, 2, 0.15},
      {"open", &one, 0.5, true, 1, 1, 2, 0.15},
      {"half way through the closing", &one, 0.85, true, 0.875, 0.55 + 0.45 * 0.875, 2, 0.15},
      {"after the end", &one, 1.0, false, 0, 0, 0, 0},
      {"a 0.4 s loupe opens over 0.2 s", &short_one, 0.1, true, 0.875, 0.55 + 0.45 * 0.875, 2, 0.15},
      {"no closing before a continuation", &chained, 0.99, true, 1, 1, 2, 0.1},
      {"gap midpoint glides", &chained, 1.1, true, 1, 1, 3, 0.2},
      {"no opening after a continuation", &chained, 1.2, true, 1, 1, 4, 0.3},
      {"a 1 s gap is no chain", &apart, 1.5, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<LensPhase> p = phase_at(*c.spans, 300, c.t);
    ASSERT_EQ(p.has_value(), c.shows);
    if (!p) continue;
    EXPECT_NEAR(p->opacity, c.opacity, 1e-9);
    EXPECT_NEAR(p->size_factor, c.size, 1e-9);
    EXPECT_NEAR(p->magnification, c.mag, 1e-9);
    EXPECT_NEAR(p->radius, c.radius, 1e-9);
  }
  EXPECT_FALSE(phase_at({}, 300, 0.5).has_value());
}

TEST(MagnifierFocus, InterpolatesHoldsOverGapsAndMapsIntoTheCrop) {
  const std::vector<TimedPoint> samples{{0, 100, 100}, {0.2, 200, 300}, {2.2, 900, 900}};
  struct Case {
    double t, x, y;
  };
  const Case cases[] = {
      {-1, 100, 100},  // before the first sample
      {0.1, 150, 200},  // interpolated
      {1.5, 200, 300},  // held over the 2 s gap, no glide
      {5, 900, 900},   // after the last
  };
  for (const Case& c : cases) {
    const std::optional<Vec2> p = pointer_px(samples, c.t);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, c.x, 1e-9) << c.t;
    EXPECT_NEAR(p->y, c.y, 1e-9) << c.t;
  }
  EXPECT_FALSE(pointer_px({}, 1).has_value());

  // The right half of a 1000 x 500 frame is shown: (750, 250) is its middle.
  const std::vector<TimedPoint> still{{0, 750, 250}};
  const std::optional<Vec2> f = focus_at(still, Vec2{1000, 500}, Rect01{0.5, 0, 0.5, 1}, 3);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->x, 0.5, 1e-12);
  EXPECT_NEAR(f->y, 0.5, 1e-12);
}

TEST(MagnifierLens, SizesPlacesInsideTheFrameAndFollowsWithASpring) {
  MagnifierStyle style;
  style.transition_ms = 300;
  const ShownFrame portrait{{1080, 1920}, {540, 960}, {1080, 1920}};
  auto at = [](double x, double y) { return [=](double) { return std::optional<Vec2>(Vec2{x, y}); }; };

  // Radius 0.45 of the 1080 side is 486 px; more than half is cut to half.
  const std::vector<PlacedMagnifier> big{span(0, 2, 2, 0.45)};
  auto lens = lens_at(big, style, 60, portrait, 1, at(0.5, 0.5));
  ASSERT_TRUE(lens);
  EXPECT_NEAR(lens->radius, 486, 1e-9);
  EXPECT_NEAR(lens->center.x, 540, 1e-6);
  EXPECT_NEAR(lens->center.y, 960, 1e-6);
  const std::vector<PlacedMagnifier> huge{span(0, 2, 2, 0.8)};
  lens = lens_at(huge, style, 60, portrait, 1, at(0.5, 0.5));
  EXPECT_NEAR(lens->radius, 540, 1e-9);

  // A pointer in the corner keeps the whole lens inside the frame.
  const std::vector<PlacedMagnifier> small{span(0, 2, 2, 0.1)};
  lens = lens_at(small, style, 60, portrait, 1, at(0, 1));
  EXPECT_NEAR(lens->center.x, 108, 1e-6);
  EXPECT_NEAR(lens->center.y, 1920 - 108, 1e-6);

  // Opening: the drawn radius grows from 55 %.
  lens = lens_at(small, style, 60, portrait, 0, at(0.5, 0.5));
  EXPECT_NEAR(lens->radius, 108 * 0.55, 1e-9);
  EXPECT_NEAR(lens->opacity, 0, 1e-12);

  // No pointer: the lens rests in the middle of the shown screen, which
  // here is the left half of a landscape output.
  const ShownFrame left{{1920, 1080}, {480, 540}, {960, 1080}};
  lens = lens_at(small, style, 30, left, 1, [](double) { return std::optional<Vec2>(); });
  EXPECT_NEAR(lens->center.x, 480, 1e-6);
  EXPECT_NEAR(lens->center.y, 540, 1e-6);

  // The pointer jumps at 1 s: shortly after, the lens is on its way; 0.6 s
  // and more later it has arrived (it depends on t alone).
  auto jump = [](double t) { return std::optional<Vec2>(Vec2{t < 1 ? 0.25 : 0.75, 0.5}); };
  const Vec2 soon = followed_focus(style.follow, 60, 1.05, jump);
  EXPECT_GT(soon.x, 0.25);
  EXPECT_LT(soon.x, 0.75);
  EXPECT_NEAR(followed_focus(style.follow, 60, 1.7, jump).x, 0.75, 1e-9);
  EXPECT_EQ(followed_focus(style.follow, 60, 1.05, jump).x, soon.x);
}

TEST(MagnifierLens, UniformsClampTheStyle) {
  MagnifierStyle style;
  style.bevel = 0;
  style.refraction = -1;
  style.chromatic_aberration = 3;
  style.shadow = 0.35;
  style.glass = false;
  LensState lens;
  lens.center = {10, 20};
  lens.radius = 30;
  lens.magnification = 2.5;
  lens.opacity = 0.5;
  const LensUniforms u = lens_uniforms(lens, style, {640, 360});
  EXPECT_FLOAT_EQ(u.bevel, 0.01f);
  EXPECT_FLOAT_EQ(u.refraction, 0);
  EXPECT_FLOAT_EQ(u.aberration, 1);
  EXPECT_FLOAT_EQ(u.shadow, 0.35f);
  EXPECT_FLOAT_EQ(u.glass, 0);
  EXPECT_FLOAT_EQ(u.opacity, 0.5f);
  EXPECT_FLOAT_EQ(u.output_size[0], 640);
  EXPECT_FLOAT_EQ(u.center[1], 20);
}

}  // namespace
}  // namespace palvoro::magnifier
