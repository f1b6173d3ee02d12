// The peak pyramid: its levels, and the loudest value of a span read from
// the level that fits the span.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/src/timeline/peaks.h"

namespace palvoro::peaks {
namespace {

TEST(PeakPyramid, LevelsHalveAndKeepTheLargerOfEachPair) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Pyramid p = build_pyramid({0.1f, nan, 0.5f, 0.2f, -0.3f});
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1], (std::vector<float>{0.1f, 0.5f, 0.0f}));
  EXPECT_EQ(p[2], (std::vector<float>{0.5f, 0.0f}));
  EXPECT_EQ(p[3], (std::vector<float>{0.5f}));
  EXPECT_EQ(build_pyramid({}).size(), 1u);
  EXPECT_EQ(build_pyramid({0.4f}).size(), 1u);
}

TEST(PeakPyramid, ASpanIsReadFromTheLevelThatFitsIt) {
  // One loud 10 ms step at 500 ms among 2 s of quiet ones.
  std::vector<float> values(200, 0.1f);
  values[50] = 0.9f;
  const Pyramid p = build_pyramid(values);
  struct Row {
    double from, to;
    float peak;
  } rows[] = {
      {0, 15, 0.1f},                                       // level 0: only the first step
      {500, 510, 0.9f},                                    // the loud step itself
      {0, 1000, 0.9f},                                     // level 6 holds it
      {1990, 2100, 0.1f},                                  // what is left of the audio
      {3000, 4000, 0.0f},                                  // nothing left there
      {-50, std::numeric_limits<double>::quiet_NaN(), 0.1f},  // clamped to the start, one step long
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(range_peak(p, r.from, r.to), r.peak) << r.from << "–" << r.to;
  EXPECT_EQ(range_peak({}, 0, 100), 0.0f);
}

}  // namespace
}  // namespace palvoro::peaks
