/*
 * Measures real fragmented MP4 files made on the spot by ffmpeg, then damages them to see that
 * reading fails with an error naming the file. The ffmpeg tests are skipped where the program is
 * not installed. A last test needs no video: it writes metadata of sessions that have only a start
 * and checks that marking them changes the file on disk.
 */
#include "recording-format/src/session_timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "recording-format/src/fmp4_reader.h"
#include "recording-format/src/folder.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

class SessionFiles : public test::TempDirTest {
 protected:
  // Two seconds of 10 fps video as "init.mp4" and four one-keyframe-interval
  // segments "seg-00000.m4s" .. "seg-00003.m4s", made by the ffmpeg program.
  static bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }
  // Two seconds at 10 fps are 20 frames, and a keyframe after each five gives a cut point every
  // 0.5 s, hence four segments. The last segment is looked for as well, since a zero exit status
  // alone does not prove that the video was split this way.
  static bool make_video(const fs::path& folder, bool b_frames = false) {
    fs::create_directories(folder);
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 2 -c:v libx264 -g 5 " +
        std::string(b_frames ? "-bf 2" : "-bf 0") +
        " -f hls -hls_time 0.5 -hls_playlist_type vod -hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4"
        " -hls_segment_filename '" +
        (folder / "seg-%05d.m4s").string() + "' '" + (folder / "index.m3u8").string() + "'";
    return std::system(cmd.c_str()) == 0 && fs::exists(folder / "seg-00003.m4s");
  }
  static std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
};

// This is a macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in;
// inside a helper they would leave the helper and the test would run on.
#define REQUIRE_FFMPEG(folder, ...)                                                                       \
  if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed, so no fragmented MP4 can be made"; \
  ASSERT_TRUE(make_video(folder __VA_OPT__(, ) __VA_ARGS__)) << "ffmpeg could not make the test video"

TEST_F(SessionFiles, MeasuresFragmentedVideo) {
  REQUIRE_FFMPEG(dir() / "plain");
  auto timing = fmp4_reader::measure_video(dir() / "plain");
  PV_ASSERT_OK(timing);
  EXPECT_EQ(timing->segments, 4u);
  ASSERT_EQ(timing->frame_times.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_NEAR(timing->frame_times[i], i * 0.1, 1e-9) << i;
  EXPECT_NEAR(timing->length_ms, 2000, 1e-6);

  // With B-frames the stored order differs from the shown order, yet the times must still come out
  // ascending, from 0 and 0.1 s apart.
  REQUIRE_FFMPEG(dir() / "reordered", true);
  auto reordered = fmp4_reader::measure_video(dir() / "reordered");
  PV_ASSERT_OK(reordered);
  ASSERT_EQ(reordered->frame_times.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_NEAR(reordered->frame_times[i], i * 0.1, 1e-9) << i;
  EXPECT_NEAR(reordered->length_ms, 2000, 1e-6);
}

TEST_F(SessionFiles, DamagedVideoFilesAreRefused) {
  REQUIRE_FFMPEG(dir());
  const std::string init = test::read_text(dir() / "init.mp4");
  const std::string seg = test::read_text(dir() / "seg-00001.m4s");
  // Every cut of the files fails cleanly or reads less; nothing reads past the end.
  for (std::size_t n = 0; n < init.size(); n += 7) (void)fmp4_reader::read_init(bytes(init.substr(0, n)));
  auto info = fmp4_reader::read_init(bytes(init));
  ASSERT_TRUE(info);
  // At 10240 ticks per second, one frame of 0.1 s lasts 1024 ticks.
  EXPECT_EQ(info->timescale, 10240u);
  for (std::size_t n = 0; n < seg.size(); ++n) {
    std::uint64_t next = 0;
    (void)fmp4_reader::read_segment(bytes(seg.substr(0, n)), *info, next);
  }
  // A sample count larger than the run's bytes.
  std::string huge = seg;
  const auto trun = huge.find("trun");
  ASSERT_NE(trun, std::string::npos);
  // The sample count follows the four type letters and four bytes of version and flags, so offset
  // 8 is its top byte. 0x7f there claims more than two billion samples.
  huge[trun + 8] = '\x7f';
  std::uint64_t next = 0;
  auto r = fmp4_reader::read_segment(bytes(huge), *info, next);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "malformed trun box");

  test::write_text(dir() / "seg-00002.m4s", seg.substr(0, seg.size() / 2));
  auto timing = fmp4_reader::measure_video(dir());
  ASSERT_FALSE(timing);
  // The front of the chain is the outermost context, which has to name the damaged segment.
  EXPECT_EQ(timing.error().chain().front(), "parsing " + (dir() / "seg-00002.m4s").string());

  // A lone, empty ftyp box is well formed but describes no track. The length 8 is passed because
  // the literal starts with zero bytes, and the literal is split because the "f" would otherwise
  // join the hex escape. Segment 2 is still cut in half, so this error also shows that init.mp4 is
  // judged first.
  test::write_text(dir() / "init.mp4", std::string("\0\0\0\x08" "ftyp", 8));
  EXPECT_EQ(fmp4_reader::measure_video(dir()).error().to_string(),
            "parsing " + (dir() / "init.mp4").string() + ": no video track");
}

// Both clocks move by the same start_ms, and nothing about an end or any media is filled in.
Session unfinished(std::uint64_t index, double start_ms) {
  Session s;
  s.index = index;
  s.dir = session_dir_name(index);
  s.start_unix_ms = 1'700'000'000'000.0 + start_ms;
  s.start_process_ms = start_ms;
  return s;
}

TEST_F(SessionFiles, PlaceholdersAreMarkedInTheFile) {
  Metadata m;
  m.sessions = {unfinished(0, 0), unfinished(1, 10)};
  ASSERT_TRUE(m.write(dir()));
  ASSERT_TRUE(mark_placeholders(dir()));
  // The marks are checked in metadata read back from disk; m in memory is not touched.
  auto back = Metadata::read(dir());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->sessions[0].placeholder && back->sessions[1].placeholder);
  EXPECT_FALSE(mark_placeholders(dir() / "missing"));
}

}  // namespace
}  // namespace palvoro
