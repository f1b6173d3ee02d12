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
  EXPECT_EQ(info->timescale, 10240u);
  for (std::size_t n = 0; n < seg.size(); ++n) {
    std::uint64_t next = 0;
    (void)fmp4_reader::read_segment(bytes(seg.substr(0, n)), *info, next);
  }
  // A sample count larger than the run's bytes.
  std::string huge = seg;
  const auto trun = huge.find("trun");
  ASSERT_NE(trun, std::string::npos);
  huge[trun + 8] = '\x7f';
  std::uint64_t next = 0;
  auto r = fmp4_reader::read_segment(bytes(huge), *info, next);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "malformed trun box");

  test::write_text(dir() / "seg-00002.m4s", seg.substr(0, seg.size() / 2));
  auto timing = fmp4_reader::measure_video(dir());
  ASSERT_FALSE(timing);
  EXPECT_EQ(timing.error().chain().front(), "parsing " + (dir() / "seg-00002.m4s").string());

  test::write_text(dir() / "init.mp4", std::string("\0\0\0\x08" "ftyp", 8));
  EXPECT_EQ(fmp4_reader::measure_video(dir()).error().to_string(),
            "parsing " + (dir() / "init.mp4").string() + ": no video track");
}

Session unfinished(std::uint64_t index, double start_ms) {
  Session s;
  s.index = index;
  s.dir = session_dir_name(index);
  s.start_unix_ms = 1'700'000'000'000.0 + start_ms;
  s.start_process_ms = start_ms;
  return s;
}

TEST_F(SessionFiles, TimelineOfFinishedAndUnfinishedSessions) {
  Metadata m;
  Session a = unfinished(0, 0), b = unfinished(1, 10000), c = unfinished(2, 20000);
  a.end_process_ms = 2000;
  b.end_process_ms = 13000;
  m.sessions = {a, b, c};
  for (int i = 0; i < 4; ++i) test::write_text(dir() / "session-2" / video_segment_file_name(i), "");
  test::write_text(dir() / "session-2" / "init.mp4", "");

  const RecordingTimeline t = RecordingTimeline::lay_out(dir(), m);
  ASSERT_EQ(t.spans().size(), 3u);
  const double starts[] = {0, 2, 5}, lengths[] = {2, 3, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.spans()[i].start_s, starts[i]);
    EXPECT_EQ(t.spans()[i].length_s, lengths[i]);
  }
  EXPECT_EQ(t.total_s(), 9);
  struct Case {
    double process_ms;
    std::optional<double> at;
  };
  const Case cases[] = {{11000, 3.0}, {10000, 2.0}, {13000, 5.0}, {0, 0.0},      {2000, 2.0},
                        {2000.5, std::nullopt}, {24000, 9.0}, {24001, std::nullopt}, {-1, std::nullopt}};
  for (const auto& k : cases) EXPECT_EQ(t.place(k.process_ms), k.at) << k.process_ms;
}

TEST(SessionTimeline, OrientationChangesTakeEffectAtAFrame) {
  Session s = unfinished(0, 1000);
  const std::vector<double> frames = {0, 1.48, 1.52, 3.0};
  struct Case {
    double process_ms;
    double at;
  };
  const Case cases[] = {{1002, 0}, {900, 0}, {2500, 1.52}, {2490, 1.52}, {2483, 1.48}, {4500, 3.5}, {1004, 0}};
  for (const auto& c : cases) {
    OrientationChange change;
    change.process_ms = c.process_ms;
    EXPECT_DOUBLE_EQ(orientation_session_time(change, s, frames), c.at) << c.process_ms;
  }
  Metadata m;
  m.sessions = {unfinished(3, 0), unfinished(3, 50), unfinished(4, 0)};
  EXPECT_EQ(find_session(m, 3), &m.sessions[0]);
  EXPECT_EQ(find_session(m, 9), nullptr);
}

TEST_F(SessionFiles, NextSessionIndexSkipsTakenFolders) {
  Metadata m;
  EXPECT_EQ(next_session_index(dir(), m), 0u);
  m.sessions = {unfinished(0, 0), unfinished(4, 0), unfinished(2, 0)};
  fs::create_directories(dir() / "session-5");
  fs::create_directories(dir() / "session-6");
  EXPECT_EQ(next_session_index(dir(), m), 7u);
}

TEST_F(SessionFiles, CrashRecoveryCompletesSessionsFromDisk) {
  REQUIRE_FFMPEG(dir() / "session-1");
  REQUIRE_FFMPEG(dir() / "session-1" / "camera");
  test::write_text(dir() / "session-1" / "audio-mic" / "format.json", R"({"sampleRate":48000,"channels":2,"startOffsetMs":12.5})");
  test::write_text(dir() / "session-1" / "audio-mic" / "chunk-00000.pcm", std::string(8 * 1000, '\0'));
  test::write_text(dir() / "session-1" / "audio-mic" / "chunk-00001.pcm", std::string(8 * 500 + 3, '\0'));
  test::write_text(dir() / "session-1" / "audio-system" / "chunk-00000.pcm", std::string(64, '\0'));  // no format.json
  test::write_text(dir() / "session-1" / "camera" / "format.json", R"({"width":64,"height":48})");
  test::write_text(dir() / "session-2" / "seg-00000.m4s", "not a video");
  test::write_text(dir() / "session-2" / "seg-00001.m4s", "");

  Metadata m;
  Session done = unfinished(0, 0);
  done.end_process_ms = 500;
  done.finalized = true;
  Session crashed = unfinished(1, 1000);
  Session unmeasurable = unfinished(2, 5000);
  Session outside = unfinished(3, 9000);
  outside.dir = "../elsewhere";
  m.sessions = {done, crashed, unmeasurable, outside};

  ASSERT_TRUE(recover_sessions(dir(), m));
  EXPECT_EQ(m.sessions[0], done);
  const Session& r = m.sessions[1];
  EXPECT_TRUE(r.finalized);
  EXPECT_TRUE(r.recovered);
  EXPECT_EQ(r.segment_count, 4u);
  EXPECT_EQ(r.frame_count, 0u);
  EXPECT_NEAR(*r.end_process_ms, 3000, 1e-6);
  EXPECT_NEAR(*r.end_unix_ms, r.start_unix_ms + 2000, 1e-3);
  ASSERT_EQ(r.audio_tracks.size(), 1u);
  EXPECT_EQ(r.audio_tracks[0], (AudioTrackInfo{AudioKind::Microphone, "session-1/audio-mic", 48000, 2, 12.5, 1500, 0}));
  ASSERT_TRUE(r.camera);
  EXPECT_EQ(*r.camera, (CameraTrackInfo{"session-1/camera", 64, 48, 20, 4, 0}));
  // Segments that cannot be measured count one second each.
  EXPECT_EQ(*m.sessions[2].end_process_ms, 7000);
  EXPECT_EQ(m.sessions[2].segment_count, 2u);
  // A session folder outside the recording is left alone.
  EXPECT_FALSE(m.sessions[3].finalized);
  EXPECT_FALSE(recover_sessions(dir(), m));
}

TEST_F(SessionFiles, WriterFailureUsesTheShorterLength) {
  REQUIRE_FFMPEG(dir() / "session-0");
  Session s = unfinished(0, 100);
  ASSERT_TRUE(complete_after_writer_failure(dir(), s, 1500));
  EXPECT_EQ(*s.end_process_ms, 1600);
  EXPECT_EQ(s.segment_count, 4u);
  EXPECT_TRUE(s.finalized && s.recovered);
  Session longer = unfinished(0, 100);
  ASSERT_TRUE(complete_after_writer_failure(dir(), longer, 9000));
  EXPECT_NEAR(*longer.end_process_ms, 2100, 1e-6);
  Session empty = unfinished(1, 0);
  EXPECT_FALSE(complete_after_writer_failure(dir(), empty, 1000));
}

TEST_F(SessionFiles, PlaceholdersAreMarkedInTheFile) {
  Metadata m;
  m.sessions = {unfinished(0, 0), unfinished(1, 10)};
  ASSERT_TRUE(m.write(dir()));
  ASSERT_TRUE(mark_placeholders(dir()));
  auto back = Metadata::read(dir());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->sessions[0].placeholder && back->sessions[1].placeholder);
  EXPECT_FALSE(mark_placeholders(dir() / "missing"));
}

TEST(AudioTrackAligner, KeepsTracksOnSessionTime) {
  AudioTrackAligner late(48000);
  auto step = late.push(0.5, 480);
  EXPECT_EQ(step.silence, 24000u);
  EXPECT_EQ(step.append, 480u);
  EXPECT_EQ(late.start_offset_ms(), 500.0);
  EXPECT_EQ(late.filled_frames(), 24000u);
  step = late.push(0.5 + 480 / 48000.0 + 40 / 48000.0, 480);  // 40 frames late: within the tolerance
  EXPECT_EQ(step.silence, 0u);
  EXPECT_EQ(step.append, 480u);
  step = late.push(0.5, 480);  // 960 frames ahead of where this buffer belongs
  EXPECT_EQ(step.skip, 480u);
  EXPECT_EQ(step.append, 0u);
  EXPECT_EQ(late.frames(), 24960u);
  EXPECT_EQ(late.finish(1000), 48000u - 24960u);
  EXPECT_EQ(late.frames(), 48000u);

  AudioTrackAligner early(1000);
  step = early.push(-0.1, 300);  // the first 100 frames come before the session
  EXPECT_EQ(step.skip, 100u);
  EXPECT_EQ(step.append, 200u);
  EXPECT_EQ(early.start_offset_ms(), 0.0);

  AudioTrackAligner silent(48000);
  EXPECT_EQ(silent.finish(250), 12000u);
  EXPECT_EQ(silent.start_offset_ms(), 250.0);  // never received a sample
}

}  // namespace
}  // namespace palvoro
