// Voiceover input: the shared state's rules on a fake clock, and a take
// recorded from the test sound server's microphone.

#include "compositor/src/audio/voiceover_input.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/audio/audio_system.h"
#include "platform/testing/test_audio.h"

namespace palvoro::voiceover {
namespace {

// Interleaved stereo with the same value in both channels, so mixing down to mono gives that value
// again.
std::vector<float> frames_of(std::size_t n, float v) { return std::vector<float>(2 * n, v); }

TEST(VoiceoverState, LevelAndStall) {
  VoiceoverState s;
  // Until a buffer arrives, the wait is counted from the second argument, the start.
  EXPECT_FALSE(s.stalled_at(101.4, 100.0));
  EXPECT_TRUE(s.stalled_at(101.6, 100.0));  // no buffer within 1.5 s
  const auto f = frames_of(480, 0.4f);
  // Without a device time the anchor is worked out from the arrival at 102.0; 480 frames at 48 kHz
  // last 0.01 s.
  s.append(f.data(), 480, std::nullopt, 102.0);
  ASSERT_TRUE(s.anchor);
  EXPECT_DOUBLE_EQ(*s.anchor, 102.0 - 0.01);  // now minus the buffer's length
  // From the first buffer on, the start no longer counts: 2.7 s have passed since then, but only
  // 0.7 s since the buffer.
  EXPECT_FALSE(s.stalled_at(102.7, 100.0));
  EXPECT_TRUE(s.stalled_at(102.8, 100.0));  // 0.75 s after the last buffer
  // The level holds for a short while after a buffer and has dropped to zero by 0.25 s.
  EXPECT_FLOAT_EQ(s.level_at(102.2), 0.4f);
  EXPECT_EQ(s.level_at(102.25), 0.0f);
}

TEST(VoiceoverState, GapsInTheDeviceStreamBecomeSilence) {
  struct Case {
    double gap_s;
    std::size_t zeros;
  };
  // The first buffer ends at 10.01, and the gap is counted from there. 0.02 s is let pass as
  // jitter, 0.04 s becomes 0.04 × 48000 = 1920 zeros, and 100 s is cut to 60 s of silence.
  for (const Case c : {Case{0.02, 0}, Case{0.04, 1920}, Case{100.0, 60 * 48000}}) {
    VoiceoverState s;
    const auto f = frames_of(480, 0.5f);
    s.append(f.data(), 480, 10.0, 10.0);
    // The arrival time is the same in each case, so the silence can only come from the device
    // times.
    s.append(f.data(), 480, 10.01 + c.gap_s, 10.1);
    EXPECT_EQ(s.samples.size(), 960 + c.zeros) << c.gap_s;
    EXPECT_NEAR(s.filled_gap, static_cast<double>(c.zeros) / 48000.0, 1e-12);
    EXPECT_DOUBLE_EQ(*s.anchor, 10.0);
  }
}

TEST(VoiceoverInputDevice, NoMicrophoneFailsToStart) {
  namespace pa = platform::audio;
  auto sys = std::make_shared<pa::TestAudioSystem>();
  sys->edit([](pa::TestAudioScript& s) {
    // The microphone is listed but is not the default, so the first start must fail without trying
    // it. Its last field is the error it gives once it is started.
    s.devices = {{"mic-1", "Desk microphone", pa::Flow::Capture, {}, Error("device busy")}};
    s.default_capture.reset();
  });
  // The replaced system is kept and put back on the last line, so that later tests do not start on
  // the scripted one.
  auto previous = pa::install_system(sys);
  auto missing = VoiceoverInput::start();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "starting the microphone: this computer has no microphone: element not found");
  // A microphone that refuses to start.
  sys->edit([](pa::TestAudioScript& s) { s.default_capture = "mic-1"; });
  auto busy = VoiceoverInput::start();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().to_string(), "starting the microphone: starting audio capture: device busy");
  pa::install_system(previous);
}

TEST(VoiceoverInputDevice, RecordsATakeFromTheDefaultMicrophone) {
  auto e = platform::audio::pulse_system()->create_enumerator();
  if (!e) GTEST_SKIP() << "no sound server answers; scripts/test starts one";
  auto input = VoiceoverInput::start();
  if (!input) GTEST_SKIP() << "no microphone: " << input.error().to_string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polling ends after 5 s at the latest, so a microphone that delivers nothing fails the test
  // instead of hanging it.
  while (input->seconds() < 0.2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(input->seconds(), 0.2);
  EXPECT_TRUE(input->status());
  EXPECT_FALSE(input->is_stalled());
  // Read before stop, which uses the input up. Recording goes on in between, so the take may be
  // longer than this but not shorter.
  const double recorded = input->seconds();
  Take take = std::move(*input).stop();
  EXPECT_GE(static_cast<double>(take.samples.size()) / 48000.0, recorded);
  EXPECT_TRUE(take.anchor);
}

}  // namespace
}  // namespace palvoro::voiceover
