#include "compositor/src/playback/frame_pacer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace palvoro::player {
namespace {

TEST(FramePacer, DrawsTheNewestDueFrameAndCountsThePassedOnes) {
  FramePacer p(30);
  p.restart(0, 30);
  struct Step {
    double now;
    std::optional<std::int64_t> drawn;
    FrameCounts counts;
  };
  const std::vector<Step> steps = {
      {0.0, 0, {1, 0}},
      {0.02, std::nullopt, {1, 0}},  // frame 1 is not due yet
      {1.0 / 30, 1, {2, 0}},         // exactly on time
      {0.2, 6, {3, 4}},              // a slow draw: frames 2..5 passed meanwhile
      {0.2, std::nullopt, {3, 4}},   // nothing drawn twice
      {0.24, 7, {4, 4}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(p.frame_to_draw(s.now), s.drawn) << s.now;
    EXPECT_EQ(p.counts(), s.counts) << s.now;
  }
  EXPECT_DOUBLE_EQ(p.next_due(), 8.0 / 30);

  // Playing again from another time starts at the frame shown there; the
  // counts go on.
  p.restart(2.51, 60);
  EXPECT_EQ(p.frame_to_draw(2.49), std::nullopt);
  EXPECT_EQ(p.frame_to_draw(2.51), 150);
  EXPECT_EQ(p.counts(), (FrameCounts{5, 4}));

  // A rate that is not a number, or below one, counts as one frame a second.
  FramePacer odd(0);
  odd.restart(0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(odd.frame_to_draw(2.5), 2);
}

}  // namespace
}  // namespace palvoro::player
