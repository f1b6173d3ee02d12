// Repair of interrupted recordings: box fixtures for the measured length,
// track folders of every shape, and a real recording killed mid-take.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/recorder.h"
#include "recorder/src/recover.h"
#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

std::string u32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string box(std::string_view type, std::string_view body) {
  return u32(static_cast<std::uint32_t>(8 + body.size())) + std::string(type) + std::string(body);
}

// init.mp4 with an mdhd of version 0 at `timescale`, or without mdhd.
std::string init_segment(std::optional<std::uint32_t> timescale) {
  std::string mdia = timescale ? box("mdhd", std::string(4, '\0') + u32(0) + u32(0) + u32(*timescale) + u32(0))
                               : box("hdlr", std::string(20, '\0'));
  return box("ftyp", "iso6") + box("moov", box("trak", box("mdia", mdia)));
}

// A media segment whose traf starts at `base` and holds `count` samples of
// `duration` in one trun.
std::string media_segment(std::uint32_t base, std::uint32_t count, std::uint32_t duration) {
  std::string tfhd = box("tfhd", u32(0) + u32(1));
  std::string tfdt = box("tfdt", u32(0) + u32(base));
  std::string entries;
  for (std::uint32_t i = 0; i < count; ++i) entries += u32(duration) + u32(100);  // duration and size
  std::string trun = box("trun", u32(0x000300) + u32(count) + entries);
  return box("moof", box("mfhd", u32(0) + u32(1)) + box("traf", tfhd + tfdt + trun)) + box("mdat", "x");
}

class RecoverTest : public test::TempDirTest {
 protected:
  Session unfinished(std::uint64_t index) {
    Session s;
    s.index = index;
    s.dir = session_dir_name(index);
    s.start_unix_ms = 1000;
    s.start_process_ms = 50;
    return s;
  }
};

// What the person reads of a recording that didn't come back: the plain
// reason first, then the error with its paths.
TEST(RecoverWords, ThePlainReasonComesBeforeTheDetails) {
  Error error = Error("No space left on device").context("updating /v/Take/metadata.json");
  struct Case {
    std::optional<std::uint64_t> free;
    std::string starts;
  } cases[] = {
      {0, "\u201cTake\u201d wasn\u2019t recovered because the disk is full. What was recorded stays on the disk: free up "
          "space, then start Palvoro again to recover it."},
      {399'999'999, "\u201cTake\u201d wasn\u2019t recovered because the disk is full."},
      {400'000'000, "\u201cTake\u201d wasn\u2019t recovered: Palvoro couldn\u2019t read or update its recording."},
      {std::nullopt, "\u201cTake\u201d wasn\u2019t recovered: Palvoro couldn\u2019t read or update its recording."},
  };
  for (const Case& c : cases) {
    const std::string text = recover::failure_text("Take", error, c.free);
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
    const std::string details = " (Details: updating /v/Take/metadata.json: No space left on device.)";
    ASSERT_GT(text.size(), details.size());
    EXPECT_EQ(text.substr(text.size() - details.size()), details) << text;
  }
}

TEST_F(RecoverTest, MeasuresTheVideoFromItsBoxes) {
  const fs::path seg = dir() / "video";
  fs::create_directories(seg);
  test::write_text(seg / "init.mp4", init_segment(90000));
  for (int i = 0; i < 11; ++i) test::write_text(seg / video_segment_file_name(i), media_segment(90000 * i, 30, 3000));
  EXPECT_EQ(recover::count_segments(seg), 11u);
  EXPECT_EQ(recover::fmp4_duration(seg, 11), std::optional<double>(11.0));
  EXPECT_EQ(recover::fmp4_frame_count(seg, 11), std::optional<std::uint64_t>(330));
  // A segment with a box before its fragment, and a large media box after it.
  test::write_text(seg / video_segment_file_name(10),
                   box("styp", "msdh") + media_segment(900000, 12, 3000) + box("mdat", std::string(1 << 20, 'x')));
  EXPECT_EQ(recover::fmp4_frame_count(seg, 11), std::optional<std::uint64_t>(312));
  // A file that is not a fragment counts nothing rather than a guess.
  test::write_text(seg / video_segment_file_name(3), "x");
  EXPECT_EQ(recover::fmp4_frame_count(seg, 11), std::nullopt);
  test::write_text(seg / video_segment_file_name(3), media_segment(90000 * 3, 30, 3000));
  // A gap stops the count; init.mp4 without mdhd falls back to one second
  // a segment; no init.mp4 is no video at all.
  fs::remove(seg / video_segment_file_name(5));
  EXPECT_EQ(recover::count_segments(seg), 5u);
  test::write_text(seg / "init.mp4", init_segment(std::nullopt));
  EXPECT_EQ(recover::segmented_duration(seg, 1.0), (std::pair<std::uint64_t, double>{5, 5.0}));
  fs::remove(seg / "init.mp4");
  EXPECT_EQ(recover::segmented_duration(seg, 1.0), (std::pair<std::uint64_t, double>{0, 0.0}));
  // A trun whose entries run past its box gives no length.
  test::write_text(seg / "init.mp4", init_segment(90000));
  std::string cut = media_segment(0, 30, 3000);
  test::write_text(seg / video_segment_file_name(4),
                   box("moof", box("traf", box("tfhd", u32(0) + u32(1)) + box("tfdt", u32(0) + u32(0)) +
                                               box("trun", u32(0x000100) + u32(30) + u32(3000)))));
  EXPECT_EQ(recover::fmp4_duration(seg, 5), std::nullopt);
}

TEST_F(RecoverTest, ClosesUnfinishedSessionsWithTheirTracks) {
  Metadata m;
  m.recorder = "recorder 0.3.3";
  Session with_video = unfinished(0);
  AudioTrackInfo listed;
  listed.kind = AudioKind::System;
  listed.dir = "session-0/audio-system";
  listed.frames = 7;
  with_video.audio_tracks.push_back(listed);
  Session empty = unfinished(1);
  Session ended = unfinished(2);
  ended.end_process_ms = 900;  // has an end: left alone even though not finalized
  m.sessions = {with_video, empty, ended};
  PV_ASSERT_OK(m.write(dir()));

  const fs::path s0 = dir() / "session-0";
  fs::create_directories(s0);
  test::write_text(s0 / "init.mp4", init_segment(90000));
  test::write_text(s0 / video_segment_file_name(0), media_segment(0, 30, 3000));
  test::write_text(s0 / video_segment_file_name(1), media_segment(90000, 15, 3000));
  // Track folders: a good microphone, a listed system track, a device track
  // whose format is unusable; a camera with segments.
  fs::create_directories(s0 / "audio-mic");
  test::write_text(s0 / "audio-mic" / "format.json", R"({"sampleRate": 48000, "channels": 2, "startOffsetMs": 120})");
  test::write_text(s0 / "audio-mic" / "chunk-00000.pcm", std::string(384000, '\0'));
  test::write_text(s0 / "audio-mic" / "chunk-00001.pcm", std::string(384000, '\0'));
  fs::create_directories(s0 / "audio-system");
  test::write_text(s0 / "audio-system" / "format.json", R"({"sampleRate": 48000, "channels": 2})");
  fs::create_directories(s0 / "audio-device");
  test::write_text(s0 / "audio-device" / "format.json", R"({"sampleRate": 48000, "channels": 2.0})");
  fs::create_directories(s0 / "camera");
  test::write_text(s0 / "camera" / "format.json", R"({"width": 640, "height": 360, "startOffsetMs": 250})");
  test::write_text(s0 / "camera" / video_segment_file_name(0), "x");
  fs::create_directories(dir() / "session-1");

  EXPECT_EQ(recover::find_interrupted(dir()), std::vector<fs::path>{dir()});
  auto recovered = recover::recover_recording(dir());
  PV_ASSERT_OK(recovered);
  ASSERT_EQ(recovered->size(), 2u);
  EXPECT_EQ((*recovered)[0], (recover::RecoveredSession{0, 1.5, 2, 2, true}));
  EXPECT_EQ((*recovered)[1], (recover::RecoveredSession{1, 0.0, 0, 0, false}));

  auto after = Metadata::read(dir());
  PV_ASSERT_OK(after);
  ASSERT_EQ(after->sessions.size(), 2u);  // the empty session is gone, its folder stays
  EXPECT_TRUE(fs::exists(dir() / "session-1"));
  const Session& s = after->sessions[0];
  EXPECT_TRUE(s.finalized);
  EXPECT_TRUE(s.recovered);
  EXPECT_EQ(s.frame_count, 45u);  // the frames of its two fragments
  EXPECT_EQ(s.end_process_ms, std::optional<double>(50 + 1500));
  ASSERT_EQ(s.audio_tracks.size(), 2u);
  EXPECT_EQ(s.audio_tracks[0].kind, AudioKind::Microphone);
  EXPECT_EQ(s.audio_tracks[0].frames, 96000u);
  EXPECT_EQ(s.audio_tracks[0].start_offset_ms, 120.0);
  EXPECT_EQ(s.audio_tracks[1], listed);  // kept as it was
  ASSERT_TRUE(s.camera);
  EXPECT_EQ(s.camera->width, 640u);
  EXPECT_EQ(s.camera->start_offset_ms, 250.0);
  EXPECT_FALSE(after->sessions[1].finalized);  // the one with an end time
  EXPECT_TRUE(recover::find_interrupted(dir()).empty());
}

// A take killed before its first video segment reached the disk: it comes
// back with its sound, over a dark picture as long as that sound; a take
// that left no sound either goes, as before.
TEST_F(RecoverTest, ATakeKilledBeforeItsFirstSegmentKeepsItsSound) {
  Metadata m;
  m.recorder = "recorder 0.3.3";
  m.fps = 30;
  Session spoken = unfinished(0), silent = unfinished(1);
  for (Session* s : {&spoken, &silent}) {
    s->video_width = 64;
    s->video_height = 36;
  }
  m.sessions = {spoken, silent};
  PV_ASSERT_OK(m.write(dir()));
  const fs::path s0 = dir() / "session-0";
  fs::create_directories(s0 / "audio-mic");
  // The stream's header from its first frame, whose segment never came.
  test::write_text(s0 / "init.mp4", "header of a stream cut short");
  test::write_text(s0 / "audio-mic" / "format.json", R"({"sampleRate": 48000, "channels": 1, "startOffsetMs": 0})");
  const std::string sound(48000 * 4 * 3 / 2, '\0');  // 1.5 s of mono float samples
  test::write_text(s0 / "audio-mic" / "chunk-00000.pcm", sound);
  fs::create_directories(dir() / "session-1");

  auto recovered = recover::recover_recording(dir());
  PV_ASSERT_OK(recovered);
  ASSERT_EQ(recovered->size(), 2u);
  EXPECT_GE((*recovered)[0].segment_count, 1u);
  EXPECT_NEAR((*recovered)[0].duration_secs, 1.5, 1.0 / 30);
  EXPECT_EQ((*recovered)[0].audio_tracks, 1u);
  EXPECT_EQ((*recovered)[1], (recover::RecoveredSession{1, 0.0, 0, 0, false}));

  auto after = Metadata::read(dir());
  PV_ASSERT_OK(after);
  ASSERT_EQ(after->sessions.size(), 1u);
  const Session& s = after->sessions[0];
  EXPECT_EQ(s.index, 0u);
  EXPECT_TRUE(s.finalized && s.recovered);
  ASSERT_EQ(s.audio_tracks.size(), 1u);
  EXPECT_EQ(s.audio_tracks[0].kind, AudioKind::Microphone);
  EXPECT_EQ(s.audio_tracks[0].frames, 72000u);
  ASSERT_TRUE(s.end_process_ms);
  EXPECT_NEAR(*s.end_process_ms - s.start_process_ms, 1500, 1000.0 / 30);
  // The picture is a video of its own, a frame for each 30th of the sound.
  EXPECT_GE(s.frame_count, 45u);
  EXPECT_NEAR(recover::fmp4_duration(s0, s.segment_count).value_or(0), 1.5, 1.0 / 30);
  EXPECT_EQ(test::read_text(s0 / "audio-mic" / "chunk-00000.pcm").size(), sound.size());
  EXPECT_TRUE(recover::find_interrupted(dir()).empty());
}

// A recording process killed outright: every segment it finished comes back.
TEST_F(RecoverTest, ARecordingKilledMidTakeComesBack) {
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  const fs::path folder = dir() / "rec";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecorderConfig config;
    config.output_dir = folder;
    config.fps = 10;
    config.capture_microphone = false;
    config.capture_system_audio = false;
    auto handle = recorder::start(config, true, false);
    if (!handle) ::_exit(2);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // Wait for three finished segments, then kill.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (recover::count_segments(folder / "session-0") < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::uint64_t on_disk = recover::count_segments(folder / "session-0");
  ASSERT_GE(on_disk, 3u);

  ASSERT_EQ(recover::find_interrupted(dir()), std::vector<fs::path>{folder});
  auto recovered = recover::recover_recording(folder);
  PV_ASSERT_OK(recovered);
  ASSERT_EQ(recovered->size(), 1u);
  EXPECT_EQ((*recovered)[0].segment_count, on_disk);
  EXPECT_NEAR((*recovered)[0].duration_secs, static_cast<double>(on_disk), 1.0);
  auto metadata = Metadata::read(folder);
  PV_ASSERT_OK(metadata);
  ASSERT_EQ(metadata->sessions.size(), 1u);
  EXPECT_TRUE(metadata->sessions[0].finalized);
  EXPECT_EQ(metadata->sessions[0].segment_count, on_disk);
  // Ten frames a second for about a second a segment.
  EXPECT_GE(metadata->sessions[0].frame_count, 5 * on_disk);
}

}  // namespace
}  // namespace palvoro
