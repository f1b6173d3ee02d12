#include "compositor/src/playback/play_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "project/src/timeline.h"

namespace palvoro::player {
namespace {

struct FakeClock {
  double t = 100.0;
  PlayClock::Now fn() {
    return [this] { return t; };
  }
};

TEST(PlayClock, PlayPauseSeekFollowWallTime) {
  FakeClock clock;
  PlayClock pc(clock.fn());
  EXPECT_FALSE(pc.current_time().playing);  // starts paused

  pc.play_from(2.0);
  clock.t += 1.5;
  auto now = pc.current_time();
  EXPECT_TRUE(now.playing);
  EXPECT_DOUBLE_EQ(now.seconds, 3.5);
  // The playhead at an earlier instant.
  EXPECT_DOUBLE_EQ(pc.time_at_instant(clock.t - 0.5).seconds, 3.0);

  // Seeking while playing restarts the clock at the new time.
  pc.play_from(10.0);
  clock.t += 0.25;
  EXPECT_DOUBLE_EQ(pc.current_time().seconds, 10.25);

  pc.pause();
  clock.t += 5;
  EXPECT_FALSE(pc.current_time().playing);
  EXPECT_FALSE(pc.time_at_instant(clock.t).playing);
}

TEST(PlayClock, VideoFollowsTheSoundHeard) {
  FakeClock clock;
  PlayClock pc(clock.fn());
  pc.play_from(1.0);
  clock.t += 0.2;

  AudioClock audio;
  audio.device_active = true;
  audio.floor_frames = 48000;  // started at 1 s
  audio.base_frames = 48000;
  // No stamp yet: the wall clock.
  EXPECT_NEAR(pc.current_time(&audio).seconds, 1.2, 1e-9);

  // 0.1 s since the stamp, 20 ms of latency: 0.08 s heard past the base.
  audio.stamp = 1'000'000;
  audio.now = audio.stamp.value() + 1'000'000;
  audio.latency_seconds = 0.02;
  audio.written_frames = 48000;
  EXPECT_NEAR(pc.current_time(&audio).seconds, 1.08, 1e-9);

  // Never more than 12,000 frames past what was written.
  audio.now = *audio.stamp + 20'000'000;  // 2 s
  audio.written_frames = 4800;
  EXPECT_NEAR(pc.current_time(&audio).seconds, 1.0 + (4800.0 + 12000.0) / 48000.0, 1e-9);

  // Never before the play position (latency larger than the time elapsed).
  audio.now = *audio.stamp + 10'000;
  EXPECT_DOUBLE_EQ(pc.current_time(&audio).seconds, 1.0);

  // A NaN latency gives the play position, never NaN.
  audio.latency_seconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_DOUBLE_EQ(pc.current_time(&audio).seconds, 1.0);
}

TEST(PlayClock, WithoutADeviceTheWallClockTakesOverAfterHalfASecond) {
  FakeClock clock;
  PlayClock pc(clock.fn());
  pc.play_from(0.0);
  clock.t += 3.0;
  AudioClock audio;
  audio.stamp = 0;
  audio.device_active = false;
  audio.written_frames = 48000;
  audio.now = 4'000'000;  // 0.4 s: still the audio clock
  EXPECT_DOUBLE_EQ(pc.current_time(&audio).seconds, 0.4);
  audio.now = 6'000'000;  // 0.6 s: wall clock
  EXPECT_DOUBLE_EQ(pc.current_time(&audio).seconds, 3.0);
}

TEST(PlayClock, MonotonicSecondsTreatsATinyFrequencyAsOne) {
  EXPECT_DOUBLE_EQ(monotonic_seconds_of(500, 1000), 0.5);
  EXPECT_DOUBLE_EQ(monotonic_seconds_of(7, 1), 7.0);
  EXPECT_DOUBLE_EQ(monotonic_seconds_of(7, 0), 7.0);
  const double a = monotonic_seconds();
  EXPECT_GE(monotonic_seconds(), a);
}

TEST(FrameSamples, AdaptsToGpuTimeWhilePaused) {
  struct Case {
    std::uint32_t count, cap;
    bool playing;
    std::uint64_t ns;
    std::uint32_t want, count_after;
  };
  const std::vector<Case> cases = {
      {5, 8, true, 50'000'000, 2, 5},   // playing: min(cap, 2), count untouched
      {5, 1, true, 0, 1, 5},            // playing with a cap of 1
      {3, 8, false, 1'000'000, 4, 4},   // fast frame: grows
      {8, 8, false, 1'000'000, 8, 8},   // fast frame at the cap: stays
      {4, 8, false, 9'000'000, 4, 4},   // middling frame: stays
      {4, 8, false, 12'500'250, 4, 4},  // the slow bound itself is not slow
      {4, 8, false, 12'500'251, 3, 3},  // slow frame: shrinks
      {3, 8, false, 90'000'000, 2, 2},  // shrinks to 2 ...
      {2, 8, false, 90'000'000, 2, 2},  // ... and no further
      {6, 4, false, 9'000'000, 4, 4},   // clamped to a lowered cap
      {1, 0, false, 0, 1, 1},           // a cap of 0 counts as 1
  };
  for (const Case& c : cases) {
    std::uint32_t count = c.count;
    EXPECT_EQ(frame_samples(count, c.cap, c.playing, c.ns), c.want) << c.count << " " << c.ns;
    EXPECT_EQ(count, c.count_after) << c.count << " " << c.ns;
  }
}

Slice slide(double len_ms) {
  Slice s;
  s.slide = SlideRef{7, len_ms, false};
  return s;
}

Slice hold(double at_ms, double len_ms) {
  Slice s = Slice::source(at_ms, at_ms);
  s.slide = SlideRef{9, len_ms, true};
  return s;
}

TEST(ComingCut, FindsTheNextJumpWithinOneAndAHalfSeconds) {
  Slice fast = Slice::source(0, 2000);
  fast.time_scale = 0.5;  // 1000 ms of output, played at twice the speed
  const std::vector<Slice> slices = {
      fast,                           // out [0, 1000)
      Slice::source(2000, 3000),      // [1000, 2000) continues: no cut
      hold(3000, 500),                // [2000, 2500) continues the source
      Slice::source(3000, 4000),      // [2500, 3500) continues
      Slice::source(9000, 10000),     // [3500, 4500) a jump: cut
      slide(1000),                    // [4500, 5500) a slide: cut
      Slice::source(10000, 11000),    // [5500, 6500) after a slide: cut
  };
  const auto placed = timeline::placed_slices(slices);

  auto c = coming_cut(placed, 0.5);
  EXPECT_FALSE(c.at);  // the jump at 3.5 s is more than 1.5 s ahead
  EXPECT_DOUBLE_EQ(c.rate, 2.0);

  c = coming_cut(placed, 2.2);  // on the hold; holds are no cut
  ASSERT_TRUE(c.at);
  EXPECT_DOUBLE_EQ(*c.at, 3.5);
  EXPECT_DOUBLE_EQ(c.rate, 1.0);

  c = coming_cut(placed, 3.5);  // at a cut's own start: the next one
  ASSERT_TRUE(c.at);
  EXPECT_DOUBLE_EQ(*c.at, 4.5);
  c = coming_cut(placed, 4.6);
  ASSERT_TRUE(c.at);
  EXPECT_DOUBLE_EQ(*c.at, 5.5);
  EXPECT_FALSE(coming_cut(placed, 6.0).at);  // nothing after the last slice
  EXPECT_DOUBLE_EQ(coming_cut(placed, 60.0).rate, 1.0);
}

}  // namespace
}  // namespace palvoro::player
