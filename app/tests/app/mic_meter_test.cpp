// The launcher's microphone meter as the program wires it: the monitor it
// is given hears a tone played into the test microphone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/src/app/capture_windows.h"
#include "app/src/capture/launcher.h"
#include "base/testing/testing.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/testing/test_tones.h"
#include "media/src/audio_capture.h"

namespace palvoro::app {
namespace {

TEST(LauncherMicMeter, TheMonitorHearsTheMicrophone) {
  auto enumerator = audio::device_enumerator();
  if (!enumerator) GTEST_SKIP() << "no sound server answers; scripts/test starts one";
  auto mic = audio::default_microphone();
  if (!mic || mic->id != "palvoro_mic") GTEST_SKIP() << "the test devices of scripts/test.d/pulseaudio.sh are not loaded";
  platform::testing::SoundServerLock alone;
  const launcher::Services services = launcher_services();
  ASSERT_TRUE(services.start_mic_monitor) << "the launcher gets no microphone monitor";

  test::TempDir dir("palvoro-mic-meter");
  platform::testing::write_tone_wav(dir.path() / "tone.wav", 1000, 20);
  platform::testing::TonePlayer tone(dir.path() / "tone.wav", "palvoro_mic_feed");
  auto monitor = services.start_mic_monitor(std::nullopt);
  ASSERT_TRUE(monitor);
  // The tone is at about half of full scale; the stream takes a moment.
  float loudest = 0;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       loudest < 0.2f && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loudest = std::max(loudest, monitor->level());
  }
  EXPECT_GE(loudest, 0.2f) << "the meter heard nothing";
  EXPECT_LE(loudest, 1.0f);
}

}  // namespace
}  // namespace palvoro::app
