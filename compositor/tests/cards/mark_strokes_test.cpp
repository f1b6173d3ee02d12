#include "compositor/src/cards/mark_strokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace palvoro {
namespace {

TEST(MarkStrokes, PixelCounts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(raster::pixel_count(nan), 1u);
  EXPECT_EQ(raster::pixel_count(-5), 1u);
  EXPECT_EQ(raster::pixel_count(0), 1u);
  EXPECT_EQ(raster::pixel_count(3.2), 4u);
  EXPECT_EQ(raster::pixel_count(1e300), std::numeric_limits<std::uint64_t>::max());
}

TEST(MarkStrokes, SegmentsJoinWithoutDarkeningAndDotsAreRound) {
  const std::uint64_t W = 40, H = 20;
  CoverageMask mask(W * H, 0.0f);
  // A path doubling back over itself: the overlap keeps full coverage 1, not more.
  const std::vector<CardPoint> path{{5, 10}, {35, 10}, {5, 10.2f}};
  raster::stroke_mask(mask, W, H, path, raster::constant_width(4));
  EXPECT_FLOAT_EQ(mask[10 * W + 20], 1.0f);
  for (float m : mask) EXPECT_LE(m, 1.0f);
  EXPECT_FLOAT_EQ(mask[2 * W + 20], 0.0f);

  // Two equal points: a round dot of the start width.
  CoverageMask dot(W * H, 0.0f);
  raster::stroke_mask(dot, W, H, std::vector<CardPoint>{{20, 10}, {20, 10}}, raster::constant_width(6));
  EXPECT_FLOAT_EQ(dot[10 * W + 20], 1.0f);
  EXPECT_FLOAT_EQ(dot[10 * W + 25], 0.0f);   // 5.5 px from the centre, radius 3
  EXPECT_FLOAT_EQ(dot[13 * W + 22], 0.0f);   // diagonal corner of the 6 px box: round
  // One point or none draw nothing.
  CoverageMask none(W * H, 0.0f);
  raster::stroke_mask(none, W, H, std::vector<CardPoint>{{20, 10}}, raster::constant_width(6));
  for (float m : none) EXPECT_EQ(m, 0.0f);
}

TEST(MarkStrokes, PenProfiles) {
  struct Case {
    raster::WidthProfile p;
    float f, want;
  };
  const Case cases[] = {
      {raster::loop_profile(10), 0, 5.5f},     {raster::loop_profile(10), 1.0f / 14, 10},
      {raster::swoosh_profile(10), 0, 6},      {raster::swoosh_profile(10), 0.5f, 10},
      {raster::swoosh_profile(10), 0.9f, 8.8f}, {raster::swoosh_profile(10), 1, 8.8f},
      {raster::arrow_profile(10), 0, 6},       {raster::arrow_profile(10), 0.5f, 10},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.p(c.f * 200, 200), c.want, 1e-4) << c.f;
}

TEST(MarkStrokes, DiscsAndTheApricotGradient) {
  CardCanvas c(20, 20);
  raster::fill_disc(c, {10, 10}, 6, LinearColor{1, 1, 1, 1}, true);
  EXPECT_FLOAT_EQ(c.at(10, 10).a, 1.0f);
  EXPECT_FLOAT_EQ(c.at(0, 0).a, 0.0f);
  // The green channel falls from top to bottom.
  EXPECT_GT(c.at(10, 5).g, c.at(10, 15).g);
  EXPECT_FLOAT_EQ(c.at(10, 5).r, 1.0f);
  // Bad centres and radii draw nothing.
  CardCanvas d(8, 8);
  raster::fill_disc(d, {std::nanf(""), 4}, 3, LinearColor{});
  raster::fill_disc(d, {4, 4}, -1, LinearColor{});
  for (const CardPixel& p : d.pixels) EXPECT_EQ(p.a, 0.0f);
}

TEST(MarkStrokes, PointGenerators) {
  const auto loop = raster::loop_points(100, 50);
  ASSERT_EQ(loop.size(), 73u);
  // Starts on the left a little above the middle; overshoots past its start.
  EXPECT_LT(loop[0].x, -90);
  EXPECT_LT(loop[0].y, 0);
  EXPECT_EQ(raster::loop_points(100, 50)[40].x, loop[40].x);  // the same wobble every time

  const auto q = raster::quad_points({0, 0}, {50, 100}, {100, 0});
  ASSERT_EQ(q.size(), 33u);
  EXPECT_NEAR(q[16].y, 50, 1e-4);

  const auto o = raster::rounded_outline({0, 0, 100, 40}, 50);  // radius limited to 20
  ASSERT_EQ(o.size(), 38u);
  EXPECT_FLOAT_EQ(o.front().x, 50);
  EXPECT_FLOAT_EQ(o.back().x, o.front().x);
  EXPECT_NEAR(o[9].x, 100, 1e-4);  // end of the top-right arc: the right edge at mid height
  EXPECT_NEAR(o[9].y, 20, 1e-4);
  EXPECT_EQ(raster::segment_lengths(std::vector<CardPoint>{{0, 0}, {3, 4}}), std::vector<float>{5});
}

}  // namespace
}  // namespace palvoro
