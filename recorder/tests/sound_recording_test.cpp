// A recording with the microphone and the computer's sound through the real
// sound server: a tone played into the test microphone and another into the
// default output must be heard in the matching tracks.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/testing/testing.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/testing/test_tones.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/recorder.h"
#include "media/src/audio_capture.h"

namespace palvoro {
namespace {

using Clock = std::chrono::steady_clock;

// The left channel of a stereo track's chunk files.
std::vector<float> read_track(const std::filesystem::path& folder) {
  std::vector<float> left;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "chunk-%05d.pcm", i);
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) break;
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
  }
  return left;
}

TEST(SoundRecording, TheTracksHoldTheTonesPlayed) {
  auto enumerator = audio::device_enumerator();
  if (!enumerator) GTEST_SKIP() << "no sound server answers; scripts/test starts one";
  auto mic = audio::default_microphone();
  if (!mic || mic->id != "palvoro_mic") GTEST_SKIP() << "the test devices of scripts/test.d/pulseaudio.sh are not loaded";
  platform::testing::SoundServerLock alone;
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();

  test::TempDir dir("palvoro-recorder-sound");
  platform::testing::write_tone_wav(dir.path() / "mic.wav", 1000, 12);
  platform::testing::write_tone_wav(dir.path() / "out.wav", 440, 12);
  platform::testing::TonePlayer mic_tone(dir.path() / "mic.wav", "palvoro_mic_feed");
  platform::testing::TonePlayer out_tone(dir.path() / "out.wav", "palvoro_speakers");

  RecorderConfig config;
  config.output_dir = dir.path() / "rec";
  config.fps = 10;
  config.describe_clicks = false;
  auto handle = recorder::start(config, true, false);
  PV_ASSERT_OK(handle);
  // A few seconds of the take: the sound streams take a moment to start.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  const auto track = config.output_dir / "session-0" / "audio-mic" / "chunk-00003.pcm";
  while (!std::filesystem::exists(track) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto result = std::move(*handle).finish();
  PV_ASSERT_OK(result);
  ASSERT_EQ(result->metadata.sessions.size(), 1u);
  const Session& s = result->metadata.sessions[0];
  ASSERT_EQ(s.audio_tracks.size(), 2u);
  EXPECT_EQ(s.audio_tracks[0].kind, AudioKind::Microphone);
  EXPECT_EQ(s.audio_tracks[1].kind, AudioKind::System);
  const double length_s = s.duration_ms() / 1000.0;
  for (const AudioTrackInfo& t : s.audio_tracks) {
    EXPECT_EQ(t.sample_rate, 48000u);
    EXPECT_EQ(t.channels, 2u);
    // Each track covers the take.
    EXPECT_NEAR(static_cast<double>(t.frames) / 48000.0, length_s, 0.1);
  }
  const auto mic_track = read_track(config.output_dir / "session-0" / "audio-mic");
  const auto out_track = read_track(config.output_dir / "session-0" / "audio-system");
  ASSERT_GT(mic_track.size(), 48000u);
  ASSERT_GT(out_track.size(), 48000u);
  // Each track holds its tone at its level (16000 / 32768) for a while; a
  // null sink may hand its first data over late, so the loudest half second
  // is measured.
  EXPECT_NEAR(platform::testing::loudest_tone_amplitude(mic_track, 1000), 0.49, 0.1);
  EXPECT_NEAR(platform::testing::loudest_tone_amplitude(out_track, 440), 0.49, 0.1);
  EXPECT_LT(platform::testing::loudest_tone_amplitude(mic_track, 440), 0.05);
}

// Only the chosen application's sound: a tone played by one player is in the
// computer-sound track, another player's tone is not.
TEST(SoundRecording, ChosenAppsAreRecordedAlone) {
  auto enumerator = audio::device_enumerator();
  if (!enumerator) GTEST_SKIP() << "no sound server answers; scripts/test starts one";
  auto mic = audio::default_microphone();
  if (!mic || mic->id != "palvoro_mic") GTEST_SKIP() << "the test devices of scripts/test.d/pulseaudio.sh are not loaded";
  platform::testing::SoundServerLock alone;
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();

  test::TempDir dir("palvoro-recorder-apps");
  platform::testing::write_tone_wav(dir.path() / "chosen.wav", 440, 12);
  platform::testing::write_tone_wav(dir.path() / "other.wav", 1000, 12);
  platform::testing::TonePlayer chosen(dir.path() / "chosen.wav", "palvoro_speakers");
  // The other tone comes from a program of another name (paplay is pacat).
  std::filesystem::copy_file("/usr/bin/pacat", dir.path() / "otherplayer");
  std::filesystem::permissions(dir.path() / "otherplayer", std::filesystem::perms::owner_all);
  platform::testing::TonePlayer other(dir.path() / "other.wav", "palvoro_speakers", (dir.path() / "otherplayer").string());

  RecorderConfig config;
  config.output_dir = dir.path() / "rec";
  config.fps = 10;
  config.describe_clicks = false;
  config.capture_microphone = false;
  config.system_audio_apps = std::vector<std::string>{"PaCat"};
  auto handle = recorder::start(config, true, false);
  PV_ASSERT_OK(handle);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  const auto track = config.output_dir / "session-0" / "audio-system" / "chunk-00003.pcm";
  while (!std::filesystem::exists(track) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> warnings;
  while (auto m = handle->next_message()) {
    if (auto* w = std::get_if<RecorderWarning>(&*m)) warnings.push_back(w->message);
  }
  auto result = std::move(*handle).finish();
  PV_ASSERT_OK(result);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_EQ(result->metadata.sessions.size(), 1u);
  ASSERT_EQ(result->metadata.sessions[0].audio_tracks.size(), 1u);
  const auto heard = read_track(config.output_dir / "session-0" / "audio-system");
  EXPECT_NEAR(platform::testing::loudest_tone_amplitude(heard, 440), 0.49, 0.1);
  EXPECT_LT(platform::testing::loudest_tone_amplitude(heard, 1000), 0.05);
}

}  // namespace
}  // namespace palvoro
