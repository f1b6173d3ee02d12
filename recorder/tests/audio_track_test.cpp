// Audio track files, the level meter, the microphone tap and the small
// rules of the session run.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "base/testing/testing.h"
#include "recorder/src/audio_track.h"
#include "recorder/src/disk_watch.h"
#include "recorder/src/recorder_status.h"
#include "recorder/src/session.h"
#include "recording-format/src/metadata.h"

namespace palvoro {
namespace {

class AudioTrackTest : public test::TempDirTest {
 protected:
  AudioTrackWriter make(std::uint32_t rate = 48000, std::uint32_t channels = 2) {
    auto w = AudioTrackWriter::create(dir(), "session-0", AudioKind::Microphone, rate, channels);
    EXPECT_TRUE(w);
    return std::move(*w);
  }
  std::uintmax_t chunk_size(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "chunk-%05d.pcm", n);
    return std::filesystem::file_size(dir() / "session-0" / "audio-mic" / name);
  }
};

TEST_F(AudioTrackTest, KeepsTheTrackOnSessionTime) {
  struct Case {
    const char* name;
    double second_block_at_frames;  // where the second 480-frame block claims to start
    std::uint64_t frames, filled;
  };
  for (const Case c : {Case{"30 frames late: written as it is", 480 + 30, 960, 0},
                       Case{"100 frames late: silence first", 480 + 100, 1060, 100},
                       Case{"100 frames early: overlap dropped", 480 - 100, 860, 0}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir() / "session-0");
    auto w = make();
    std::vector<float> block(960, 0.25f);
    PV_ASSERT_OK(w.push(AudioBlock{block, 48000, 2}, 0.0));
    PV_ASSERT_OK(w.push(AudioBlock{block, 48000, 2}, c.second_block_at_frames / 48000.0));
    auto info = w.finish(0.0);
    PV_ASSERT_OK(info);
    EXPECT_EQ(info->frames, c.frames);
    EXPECT_EQ(info->filled_frames, c.filled);
    EXPECT_EQ(info->dir, "session-0/audio-mic");
    EXPECT_EQ(info->start_offset_ms, 0.0);
  }
}

TEST_F(AudioTrackTest, ChunksAreOneSecondAndLateStartsAreSilence) {
  auto w = make();
  std::vector<float> block(48000 * 2, 0.5f);
  PV_ASSERT_OK(w.push(AudioBlock{block, 48000, 2}, 2.5));
  auto info = w.finish(4.0);
  PV_ASSERT_OK(info);
  EXPECT_EQ(info->start_offset_ms, 2500.0);
  EXPECT_EQ(info->frames, 4u * 48000);
  EXPECT_EQ(info->filled_frames, 120000u + 24000u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chunk_size(i), 384000u) << i;
  const std::string format = test::read_text(dir() / "session-0" / "audio-mic" / "format.json");
  EXPECT_EQ(format, R"({"channels":2,"kind":"microphone","sampleRate":48000,"startOffsetMs":2500.0})");
}

TEST_F(AudioTrackTest, ATrackThatNeverHeardAnythingIsSilenceToItsEnd) {
  auto w = make();
  auto info = w.finish(10.0);
  PV_ASSERT_OK(info);
  EXPECT_EQ(info->frames, 480000u);
  EXPECT_EQ(info->filled_frames, 480000u);
  EXPECT_EQ(info->start_offset_ms, 10000.0);
  EXPECT_FALSE(std::filesystem::exists(dir() / "session-0" / "audio-mic" / "format.json"));
  EXPECT_EQ(chunk_size(9), 384000u);
}

TEST_F(AudioTrackTest, ConvertsMonoAndOtherRatesAcrossBlocks) {
  auto w = make();
  // A 44.1 kHz mono ramp in two blocks: both sides carry it, resampled, and
  // the second block starts from the first block's last frame.
  std::vector<float> a(441), b(441);
  for (int i = 0; i < 441; ++i) {
    a[i] = static_cast<float>(i) / 882.0f;
    b[i] = static_cast<float>(i + 441) / 882.0f;
  }
  PV_ASSERT_OK(w.push(AudioBlock{a, 44100, 1}, 0.0));
  PV_ASSERT_OK(w.push(AudioBlock{b, 44100, 1}, 0.01));
  auto info = w.finish(0.0);
  PV_ASSERT_OK(info);
  EXPECT_NEAR(static_cast<double>(info->frames), 960.0, 2.0);
  std::ifstream in(dir() / "session-0" / "audio-mic" / "chunk-00000.pcm", std::ios::binary);
  std::vector<float> out(info->frames * 2);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * 4));
  for (std::size_t f = 0; f < info->frames; ++f) {
    EXPECT_EQ(out[f * 2], out[f * 2 + 1]);
    // A ramp resampled linearly stays the ramp: frame f at 48 kHz lies at
    // input position f × 44100 / 48000.
    EXPECT_NEAR(out[f * 2], std::min(f * 44100.0 / 48000.0, 881.0) / 882.0, 1e-4) << f;
  }
}

TEST(LevelMeter, ShowsTheLastSixtyDecibels) {
  for (auto [amplitude, meter] : std::vector<std::pair<float, float>>{
           {1.0f, 1.0f}, {0.1f, 2.0f / 3.0f}, {0.001f, 0.0f}, {0.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, 0.0f}}) {
    EXPECT_NEAR(level_to_meter(amplitude), meter, 1e-6) << amplitude;
  }
}

TEST(MicTap, KeepsTenSecondsOfMonoAtTheNewestRate) {
  MicTap tap;
  std::vector<float> stereo(96000, 0.5f);  // one second at 48 kHz
  tap.push(stereo.data(), stereo.size(), 48000, 2);
  EXPECT_FALSE(tap.take());  // off
  tap.set_on(true);
  for (int i = 0; i < 15; ++i) tap.push(stereo.data(), stereo.size(), 48000, 2);
  auto taken = tap.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, 48000u);
  EXPECT_EQ(taken->second.size(), 480000u);
  EXPECT_EQ(taken->second.front(), 0.5f);
  tap.push(stereo.data(), 100, 48000, 2);
  tap.push(stereo.data(), 10, 16000, 1);  // a new rate drops the old samples
  taken = tap.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, 16000u);
  EXPECT_EQ(taken->second.size(), 10u);
}

TEST(DiskWatch, WarnsOnceAndStopsOnlyWhileATakeRuns) {
  DiskWatch watch;
  EXPECT_FALSE(watch.rate(1'000'000'000, true));
  auto warned = watch.rate(399'999'999, false);
  ASSERT_TRUE(warned);
  EXPECT_EQ(warned->kind, DiskCheck::Kind::Warning);
  EXPECT_EQ(warned->text, "The disk is almost full (399 MB left). Palvoro stops the recording before it runs out.");
  EXPECT_FALSE(watch.rate(700'000'000, true));
  auto stop = watch.rate(399'999'999, true);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->kind, DiskCheck::Kind::Stop);
  EXPECT_NE(stop->text.find("(399 MB left)"), std::string::npos);
  // Two looks 1.9 s apart query the disk once.
  DiskWatch timed;
  const auto t0 = DiskWatch::Clock::now();
  (void)timed.check("/nonexistent-folder", true, t0);
  EXPECT_FALSE(timed.check("/", true, t0 + std::chrono::milliseconds(1900)));
}

// A take whose writing failed is told as a full disk only while the disk
// has less than the stop mark free; with nothing left it is full, not almost.
TEST(DiskWatch, AFailedWriteIsAFullDiskOnlyBelowTheStopMark) {
  struct Case {
    std::uint64_t free;
    const char* text;  // null: not the disk
  };
  for (const Case c : {
           Case{400'000'000, nullptr},
           Case{399'999'999,
                "Palvoro stopped the recording because the disk is almost full (399 MB left). Everything up to here "
                "is saved. Free up space to record more."},
           Case{1'000'000,
                "Palvoro stopped the recording because the disk is almost full (1 MB left). Everything up to here is "
                "saved. Free up space to record more."},
           Case{999'999,
                "Palvoro stopped the recording because the disk is full. Everything up to here is saved. Free up "
                "space to record more."},
           Case{0,
                "Palvoro stopped the recording because the disk is full. Everything up to here is saved. Free up "
                "space to record more."},
       }) {
    const auto said = disk_full_stop_text(c.free);
    if (!c.text) {
      EXPECT_FALSE(said) << c.free;
      continue;
    }
    ASSERT_TRUE(said) << c.free;
    EXPECT_EQ(*said, c.text) << c.free;
    // The watch's own stop says the same.
    DiskWatch watch;
    auto stop = watch.rate(c.free, true);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text, c.text);
  }
  // A folder whose free space cannot be read is no full disk.
  EXPECT_FALSE(disk_full_stop("/nonexistent-folder/for-the-watch"));
}

TEST(SessionRules, BitrateAndTheHeldCondition) {
  EXPECT_EQ(default_bitrate(1920, 1080, 60), 9'953'280u);
  EXPECT_EQ(default_bitrate(640, 480, 30), 8'000'000u);
  EXPECT_EQ(default_bitrate(7680, 4320, 60), 60'000'000u);

  HeldCondition held;
  const auto t0 = HeldCondition::Clock::now();
  EXPECT_FALSE(held.update(true, 5, t0));
  EXPECT_FALSE(held.update(true, 6, t0 + std::chrono::seconds(2)));  // a new key restarts the wait
  EXPECT_FALSE(held.update(true, 6, t0 + std::chrono::seconds(4)));
  EXPECT_TRUE(held.update(true, 6, t0 + std::chrono::seconds(5)));
  EXPECT_FALSE(held.update(true, 6, t0 + std::chrono::seconds(9)));  // once
}

TEST(SessionRules, DroppedFramesAreSaidWhileTheyDropAndAfter) {
  using std::chrono::milliseconds;
  // A take at 30 fps sampled every half second, keeping `per_step` frames a
  // step: what is said and when.
  struct Case {
    const char* name;
    std::uint64_t per_step;
    bool said;
  };
  for (const Case c : {Case{"every frame", 15, false}, Case{"nine in ten", 14, false}, Case{"two in three", 10, true}}) {
    SCOPED_TRACE(c.name);
    FrameRateWatch watch;
    const auto t0 = FrameRateWatch::Clock::now();
    std::optional<std::string> first;
    int said = 0, first_step = -1;
    for (int step = 0; step <= 24; ++step) {  // 12 s
      if (auto text = watch.check(true, c.per_step * std::uint64_t(step), 30, t0 + milliseconds(500 * step))) {
        ++said;
        if (!first) first = text, first_step = step;
      }
    }
    EXPECT_EQ(first.has_value(), c.said);
    if (!c.said) continue;
    EXPECT_EQ(first_step, 6) << "said once three seconds are measured";
    EXPECT_EQ(said, 2) << "said again eight seconds later while it goes on";
    EXPECT_NE(first->find("keeps 20 of the 30 frames a second"), std::string::npos) << *first;
  }
  // Paused, nothing is said, and the next take is measured from its start.
  FrameRateWatch watch;
  const auto t0 = FrameRateWatch::Clock::now();
  EXPECT_FALSE(watch.check(true, 900, 30, t0));
  EXPECT_FALSE(watch.check(false, 900, 30, t0 + milliseconds(5000)));
  EXPECT_FALSE(watch.check(true, 0, 30, t0 + milliseconds(6000)));
  EXPECT_FALSE(watch.check(true, 89, 30, t0 + milliseconds(9000)));  // 29.7 a second

  // After the recording: the takes' frames against their length.
  Metadata m;
  m.fps = 30;
  auto session = [](double start, double end, std::uint64_t frames) {
    Session s;
    s.start_process_ms = start;
    s.end_process_ms = end;
    s.frame_count = frames;
    return s;
  };
  m.sessions = {session(0, 10'000, 300), session(12'000, 22'000, 295)};
  EXPECT_FALSE(dropped_frames_note(m)) << "five frames short";
  m.sessions[1].frame_count = 100;
  const auto note = dropped_frames_note(m);
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("About 200 of the 600 frames"), std::string::npos) << *note;
  // A still Wayland screen: the desktop sent a picture only now and then and
  // the last one stood at the other frame times; nothing was lost.
  m.sessions[1].held_frames = 190;
  EXPECT_FALSE(dropped_frames_note(m)) << "held frames counted as dropped";
  m.sessions[1].held_frames = 100;
  const auto fewer = dropped_frames_note(m);
  ASSERT_TRUE(fewer);
  EXPECT_NE(fewer->find("About 100 of the 600 frames"), std::string::npos) << *fewer;
  m.sessions[1].end_process_ms.reset();  // unfinished takes are not judged
  EXPECT_FALSE(dropped_frames_note(m));
}

}  // namespace
}  // namespace palvoro
