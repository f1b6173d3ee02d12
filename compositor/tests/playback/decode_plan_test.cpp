#include "compositor/src/playback/decode_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace palvoro::playback {
namespace {

// A session of `n` frames at 30 fps (timescale 90,000).
SharedIndex index_of(std::size_t n) {
  auto idx = std::make_shared<RecordingIndex>();
  idx->timescale = 90000;
  for (std::size_t i = 0; i < n; ++i) {
    IndexedSample s;
    s.presentation_time = static_cast<std::int64_t>(i) * 3000;
    s.decode_time = s.presentation_time;
    s.key = i % 10 == 0;
    idx->samples.push_back(s);
  }
  return idx;
}

TEST(DecodePlan, LocateMapsRecordingTimeToSessionAndSample) {
  std::vector<VideoSource> sources(2);
  sources[0].start = 1.0;
  sources[1].start = 10.0;
  sources[1].switch_time = 10.5;  // effective start; session time still counts from 10
  sources[1].rate = 2.0;
  const std::vector<SharedIndex> idx = {index_of(100), index_of(100)};

  struct Case {
    double t;
    std::optional<FrameKey> want;
  };
  const std::vector<Case> cases = {
      {0.5, std::nullopt},             // before every source
      {1.0 - 1e-9, FrameKey{0, 0}},    // 1e-9 before the start already counts
      {1.0 + 1.0 / 30, FrameKey{0, 1}},
      {1.0 + 1.5 / 30, FrameKey{0, 1}},  // between frames: the earlier one
      {2.0, FrameKey{0, 30}},
      {10.4, FrameKey{0, 99}},  // before the switch: past the session's end, its last frame
      {10.5, FrameKey{1, 30}},  // (0.5 s) x rate 2 = 1 s into the session
      {1e9, FrameKey{1, 99}},
  };
  for (const Case& c : cases) EXPECT_EQ(locate(sources, idx, c.t), c.want) << c.t;
  EXPECT_DOUBLE_EQ(sample_time(sources[1], *idx[1], 30), 10.5);
  EXPECT_EQ(sample_at(*idx[0], -5.0), 0u);
  EXPECT_EQ(sample_at(*idx[0], std::numeric_limits<double>::quiet_NaN()), 0u);
}

TEST(DecodePlan, SourcesCompareWithoutTheFlagByte) {
  std::vector<VideoSource> a(1);
  a[0].folder = "/rec/s1";
  a[0].start = 2;
  auto b = a;
  b[0].flags = 3;
  b[0].folder = "/rec//s1";  // same path, component by component
  EXPECT_TRUE(video_sources_equal(a, b));
  b[0].switch_time = 2.0;
  EXPECT_FALSE(video_sources_equal(a, b));
  b = a;
  b[0].rate = 1.5;
  EXPECT_FALSE(video_sources_equal(a, b));
  EXPECT_FALSE(video_sources_equal(a, {}));
}

TEST(DecodePlan, FrameCacheBudgetFromTheEnvironment) {
  struct Case {
    const char* text;
    std::uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {"64", 67'108'864}, {"+64", 67'108'864}, {"-1", kDefaultFrameCacheBytes}, {"64 ", kDefaultFrameCacheBytes},
      {"", kDefaultFrameCacheBytes}, {"x", kDefaultFrameCacheBytes}, {"+", kDefaultFrameCacheBytes},
      {"99999999999999999999999", kDefaultFrameCacheBytes},
  };
  for (const Case& c : cases) {
    ::setenv("PALVORO_FRAME_CACHE_MB", c.text, 1);
    const CacheBudget b = frame_cache_budget();
    EXPECT_EQ(b.bytes, c.bytes) << '"' << c.text << '"';
    EXPECT_EQ(b.read_ahead, 10u);
  }
  ::unsetenv("PALVORO_FRAME_CACHE_MB");
  EXPECT_EQ(frame_cache_budget().bytes, 335'544'320u);
}

TEST(DecodePlan, ReadAheadGrowsWithRateWithinTheBudget) {
  const std::uint64_t frame = 3'110'400;  // a 1080p NV12 picture
  // Empty cache: the configured count.
  EXPECT_EQ(read_ahead_window(4.0, 10, kDefaultFrameCacheBytes, std::nullopt), 10u);
  // 320 MiB holds 107 frames: 71 - 4 = 67 fit; rate 4 asks for 30 (capped at 3x).
  EXPECT_EQ(read_ahead_window(4.0, 10, kDefaultFrameCacheBytes, frame), 30u);
  EXPECT_EQ(read_ahead_window(1.5, 10, kDefaultFrameCacheBytes, frame), 15u);
  // A small budget limits it, but never below the configured count.
  EXPECT_EQ(read_ahead_window(3.0, 10, 40 * frame, frame), 22u);
  EXPECT_EQ(read_ahead_window(3.0, 10, 5 * frame, frame), 10u);
  EXPECT_EQ(read_ahead_window(3.0, 10, 1000, 0), 30u);  // a zero-byte frame counts as 1
}

TEST(DecodePlan, EvictionKeepsTheHeldFrameAndWhatIsNearThePlayhead) {
  // Frames at 0..9 s, 10 bytes each; budget of 40 bytes keeps four.
  std::vector<CachedFrame> frames;
  for (std::size_t i = 0; i < 10; ++i) frames.push_back({FrameKey{0, i}, static_cast<double>(i), 10});

  EvictionView paused{5.0, false, std::nullopt, FrameKey{0, 0}};
  auto gone = frames_to_evict(frames, paused, 40);
  ASSERT_EQ(gone.size(), 6u);
  // Costs 0 (held), 4,3,2,1,0,1,2,3,4: dearest first, ties in key order.
  const std::vector<FrameKey> want_paused = {{0, 1}, {0, 9}, {0, 2}, {0, 8}, {0, 3}, {0, 7}};
  EXPECT_EQ(gone, want_paused);

  // Playing: frames behind the playhead count four times their distance, and
  // frames near the coming cut are kept too.
  EvictionView playing{5.0, true, 1.0, std::nullopt};
  gone = frames_to_evict(frames, playing, 40);
  // Costs: 1,0,1,2,3,0,1,2,3,4 -> frames 1 and 5 stay with two of the cost-1 frames.
  const std::vector<FrameKey> want_playing = {{0, 9}, {0, 4}, {0, 8}, {0, 3}, {0, 7}, {0, 0}};
  EXPECT_EQ(gone, want_playing);

  EXPECT_TRUE(frames_to_evict(frames, paused, 100).empty());
  // Zero-byte frames count as one byte.
  std::vector<CachedFrame> tiny = {{FrameKey{0, 0}, 0, 0}, {FrameKey{0, 1}, 1, 0}};
  EXPECT_EQ(frames_to_evict(tiny, EvictionView{0, false, std::nullopt, std::nullopt}, 1).size(), 1u);
}

}  // namespace
}  // namespace palvoro::playback
