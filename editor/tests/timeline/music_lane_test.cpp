// The music lane: songs laid under the video (cross-fades, passes of a
// repeating playlist, the early end) as a table, and song lengths measured
// once per file on their own thread from songs FFmpeg made.
#include <gtest/gtest.h>

#include <atomic>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"
#include "editor/src/timeline/music_lane.h"
#include "editor/src/common/song_lengths.h"

namespace palvoro::timeline {
namespace {

constexpr std::uint64_t kMinute = 60 * 48000;

TEST(MusicLayoutRules, SongsCrossFadesPassesAndTheEnd) {
  using L = std::vector<std::uint64_t>;
  // One 3-minute song under 10 minutes, once: the music ends at 3:00.
  auto once = music_lane::layout(L{3 * kMinute}, false, 2000, 600000);
  ASSERT_EQ(once.segments.size(), 1u);
  EXPECT_EQ(once.segments[0], (SongSegment{0, 180000, 0, false}));
  EXPECT_EQ(once.music_end_ms, 180000);

  // Repeating with a 2 s cross-fade: passes every 2:58, the later ones
  // marked as starting over, the last cut to the video.
  auto looped = music_lane::layout(L{3 * kMinute}, true, 2000, 600000);
  ASSERT_EQ(looped.segments.size(), 4u);
  for (std::size_t p = 0; p < 4; ++p) {
    EXPECT_DOUBLE_EQ(looped.segments[p].start_ms, 178000.0 * double(p));
    EXPECT_EQ(looped.segments[p].starts_over, p > 0);
  }
  EXPECT_DOUBLE_EQ(looped.segments[3].end_ms, 600000);
  EXPECT_FALSE(looped.music_end_ms);

  // Two songs with a 10 s cross-fade: the boundary in its middle.
  auto two = music_lane::layout(L{kMinute, kMinute}, false, 10000, 600000);
  ASSERT_EQ(two.segments.size(), 2u);
  EXPECT_DOUBLE_EQ(two.segments[0].end_ms, 55000);
  EXPECT_DOUBLE_EQ(two.segments[1].start_ms, 55000);
  EXPECT_DOUBLE_EQ(two.segments[1].end_ms, 110000);
  EXPECT_EQ(two.music_end_ms, 110000);
  // A song shorter than three cross-fades shortens it to a third of itself.
  auto short_song = music_lane::layout(L{kMinute, 48000 * 15}, false, 10000, 600000);
  ASSERT_EQ(short_song.segments.size(), 2u);
  EXPECT_DOUBLE_EQ(short_song.segments[1].start_ms, 60000 - 2500);
  EXPECT_DOUBLE_EQ(*short_song.music_end_ms, 60000 + 15000 - 5000);

  EXPECT_TRUE(music_lane::layout(L{}, true, 2000, 600000).segments.empty());
  EXPECT_TRUE(music_lane::layout(L{kMinute}, true, 2000, 0).segments.empty());
}

TEST(MusicLengths, EachVersionOfASongIsMeasuredOnce) {
  test::TempDir dir("music");
  const auto song = dir.path() / "Two seconds.wav";
  test::run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=330:sample_rate=48000:duration=2 -ac 2 '" +
                    song.string() + "'");
  if (!std::filesystem::exists(song)) GTEST_SKIP() << "FFmpeg made no song";
  const auto broken = dir.path() / "broken.mp3";
  test::write_text(broken, "not a song");

  auto calls = std::make_shared<std::atomic<int>>(0);
  const auto count = [calls] { ++*calls; };
  EXPECT_FALSE(pieces::cached_song_length(song, count));
  EXPECT_FALSE(pieces::cached_song_length(song, count));  // measuring: not started again
  EXPECT_FALSE(pieces::cached_song_length(broken, count));
  pieces::wait_for_measurements();
  EXPECT_EQ(calls->load(), 2);
  const auto frames = pieces::cached_song_length(song, count);
  ASSERT_TRUE(frames);
  EXPECT_NEAR(double(*frames), 96000, 48);
  EXPECT_FALSE(pieces::cached_song_length(broken, count));  // unreadable: no length, not measured again
  pieces::wait_for_measurements();
  EXPECT_EQ(calls->load(), 2);
  EXPECT_EQ(music_lane::song_title(song), "Two seconds");
}

}  // namespace
}  // namespace palvoro::timeline
