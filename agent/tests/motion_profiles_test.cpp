// Motion profiles of agent-driven input: glide durations and paths, scroll
// steps, typing pauses and the typing time limit.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "agent/src/wire/input_motion.h"

namespace palvoro::input_motion {
namespace {

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

TEST(Motion, GlideDuration) {
  const std::pair<double, double> cases[] = {{0, 0.28}, {800, 0.78}, {1312, 1.1}, {5000, 1.1}, {-50, 0.28}};
  for (auto [distance, seconds] : cases) EXPECT_NEAR(glide_duration(distance), seconds, 1e-12) << distance;
}

TEST(Motion, PointerPath) {
  EXPECT_EQ(pointer_path({100, 100}, {100.3, 100.2}, 0.5, 120), (std::vector<Point>{{100.3, 100.2}}));

  struct Case {
    double seconds;
    std::size_t points;
  };
  const Case cases[] = {{0.28, 34}, {1.1, 132}, {0.001, 2}, {0, 2}};
  const Point start{10, 20}, end{817.25, 333.5};
  for (const auto& c : cases) {
    auto path = pointer_path(start, end, c.seconds, 120);
    ASSERT_EQ(path.size(), c.points) << c.seconds;
    EXPECT_EQ(path.back(), end) << "ends exactly on the target";
    EXPECT_NE(path.front(), start) << "never the start point";
  }

  // A glide to the right along a screen row bows towards larger y, by at most
  // 6 % of its length, and moves forward all the way.
  auto path = pointer_path({0, 0}, {1000, 0}, 1.1, 120);
  double most = 0, last_x = 0;
  for (const auto& p : path) {
    EXPECT_GE(p.y, 0);
    most = std::max(most, p.y);
    EXPECT_GE(p.x, last_x);
    last_x = p.x;
  }
  EXPECT_GT(most, 25);
  EXPECT_LE(most, 60);
  // Eased: the first step is much shorter than a middle one.
  EXPECT_LT(path[1].x - path[0].x, (path[66].x - path[65].x) / 10);
}

TEST(Motion, ScrollSteps) {
  EXPECT_TRUE(scroll_steps(0.4, 40).empty());
  EXPECT_TRUE(scroll_steps(-0.4, 40).empty());
  auto down = scroll_steps(-40, 40);
  ASSERT_EQ(down.size(), 3u);
  EXPECT_NEAR(down[0], -10, 1e-9);
  EXPECT_NEAR(down[1], -20, 1e-9);
  EXPECT_NEAR(down[2], -10, 1e-9);
  auto long_scroll = scroll_steps(400, 40);
  ASSERT_EQ(long_scroll.size(), 16u);
  EXPECT_NEAR(sum(long_scroll), 400, 1e-9);
  EXPECT_LT(long_scroll.front(), long_scroll[8]) << "starts and ends softly";
  // A unit of 0 or less counts as 1.
  EXPECT_EQ(scroll_steps(10, 0).size(), 16u);
  EXPECT_EQ(scroll_steps(10, -5).size(), 16u);
  for (double s : scroll_steps(-123, 7)) EXPECT_LT(s, 0);
}

TEST(Motion, TypingDelays) {
  EXPECT_TRUE(typing_delays("", 14, 0.015).empty());
  EXPECT_EQ(typing_delays("x", 14, 0.015), std::vector<double>{0});

  auto two = typing_delays("ab", 14, 0.015);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], 0);
  EXPECT_NEAR(two[1], 1.0 / 14 - 0.015, 1e-12);

  // One pause per character, not per byte.
  EXPECT_EQ(typing_delays("h\xC3\xA9llo \xF0\x9F\x99\x82", 10, 0).size(), 7u);

  const std::string text = "Hello, world. Next\nline and more words here";
  auto pauses = typing_delays(text, 10, 0.015);
  EXPECT_NEAR(sum(pauses), (0.1 - 0.015) * (text.size() - 1), 1e-9);
  EXPECT_EQ(pauses, typing_delays(text, 10, 0.015)) << "the same text gives the same pauses";

  // The key time can swallow every pause; rates outside 2..80 are clamped.
  for (double p : typing_delays(text, 10, 0.5)) EXPECT_EQ(p, 0);
  EXPECT_EQ(typing_delays(text, 100, 0), typing_delays(text, 80, 0));
  EXPECT_EQ(typing_delays(text, 1, 0), typing_delays(text, 2, 0));

  // After a full stop the pause is 2.2 times, after a line feed 2.5 times,
  // what the same position and character get after a letter.
  // Pauses are in proportion to their weights, and the pause before "b"
  // weighs the same in all three texts.
  auto plain = typing_delays("abcdx", 10, 0);
  auto stop = typing_delays("abc.x", 10, 0);
  auto line = typing_delays("abc\nx", 10, 0);
  EXPECT_NEAR((stop[4] / stop[1]) / (plain[4] / plain[1]), 2.2, 1e-9);
  EXPECT_NEAR((line[4] / line[1]) / (plain[4] / plain[1]), 2.5, 1e-9);
}

TEST(Motion, TypingTimeLimit) {
  EXPECT_TRUE(typing_fits("", 2));
  EXPECT_TRUE(typing_fits(std::string(206, 'a'), 2));
  EXPECT_FALSE(typing_fits(std::string(207, 'a'), 2));
  EXPECT_TRUE(typing_fits(std::string(1034, 'a'), 14));
  EXPECT_FALSE(typing_fits(std::string(1035, 'a'), 14));
}

}  // namespace
}  // namespace palvoro::input_motion
