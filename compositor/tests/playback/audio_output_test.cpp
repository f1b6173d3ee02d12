// The preview's sound output: played through the test sound server's null
// sink and read back from its monitor, its clock against the wall clock, and
// its behaviour without any output device.

#include "compositor/src/playback/audio_output.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/tests/playback/tone_plan.h"
#include "platform/src/audio/audio_system.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/testing/test_audio.h"
#include "platform/testing/test_tones.h"
#include "media/src/audio_capture.h"

namespace palvoro::playback {
namespace {

namespace pa = platform::audio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class Pred>
bool wait_until(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}


TEST(AudioOutputWithoutDevice, RunsOnNoClockAndClosesCleanly) {
  auto sys = std::make_shared<pa::TestAudioSystem>();
  sys->edit([](pa::TestAudioScript& s) {
    s.devices = {{"out-1", "Speakers", pa::Flow::Render, {}, {}}};
    s.default_render.reset();
  });
  auto previous = pa::install_system(sys);
  {
    auto out = AudioOutput::start(RecordingAudio{}, test::tone_plan(440, 0.5, 2));
    PV_ASSERT_OK(out);
    EXPECT_FALSE((*out)->position());  // nothing written yet
    const auto t0 = Clock::now();
    (*out)->start_at(-3.0);
    EXPECT_LT(Clock::now() - t0, 1s);
    EXPECT_TRUE((*out)->playing());
    EXPECT_EQ((*out)->clock().floor_frames, 0.0);  // a negative time starts at frame 0
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE((*out)->device_active());
    EXPECT_FALSE((*out)->position());  // the player falls back to its wall clock
    (*out)->stop();
    EXPECT_FALSE((*out)->playing());
    const auto t1 = Clock::now();
    (*out)->close();
    EXPECT_LT(Clock::now() - t1, 1s);
  }
  pa::install_system(previous);
}

// What the default output's monitor hears, left channel.
std::vector<float> listen(AudioCapture& c, double seconds) {
  std::vector<float> left;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    c.wait(20);
    for (;;) {
      auto n = c.capture_client().next_packet_size();
      if (!n || *n == 0) break;
      auto p = c.capture_client().get_buffer();
      if (!p) break;
      const auto* f = reinterpret_cast<const float*>(p->data);
      for (uint32_t i = 0; i < p->frames; ++i) left.push_back((p->flags & pa::kPacketSilent) ? 0.0f : f[2 * i]);
      (void)c.capture_client().release_buffer(p->frames);
    }
  }
  return left;
}

TEST(AudioOutputDevice, PlaysThePlanAndItsClockFollowsTheSound) {
  auto e = pa::pulse_system()->create_enumerator();
  if (!e) GTEST_SKIP() << "no sound server answers; scripts/test starts one";
  auto speakers = (*e)->default_endpoint(pa::Flow::Render);
  if (!speakers || (*speakers)->id().value_or("") != "palvoro_speakers") {
    GTEST_SKIP() << "the test devices of scripts/test.d/pulseaudio.sh are not loaded";
  }
  platform::testing::SoundServerLock alone;
  auto monitor = AudioCapture::open(capture_source::SystemSound{});
  ASSERT_TRUE(monitor) << monitor.error().to_string();
  ASSERT_TRUE(monitor->start());

  auto out = AudioOutput::start(RecordingAudio{}, test::tone_plan(660, 0.4, 20));
  PV_ASSERT_OK(out);
  AudioOutput& o = **out;
  o.start_at(1.0);
  // A null sink that was idle may take a moment before it takes sound; until
  // then the clock holds at most 0.25 s past what was written.
  ASSERT_TRUE(wait_until([&] { return o.stats().played_frames >= 9600; }, 5s));
  const auto p0 = o.position();
  const auto w0 = Clock::now();
  ASSERT_TRUE(p0);
  EXPECT_GE(*p0, 1.0);
  const auto heard = listen(*monitor, 1.2);
  const auto p1 = o.position();
  const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
  ASSERT_TRUE(p1);
  // The clock runs with the sound being played.
  EXPECT_NEAR(*p1 - *p0, wall, 0.15);
  // The plan's tone at its level.
  EXPECT_NEAR(platform::testing::loudest_tone_amplitude(heard, 660, 12000), 0.4, 0.08);
  EXPECT_GT(o.stats().played_frames, 24000u) << o.stats().writes << " writes, " << o.stats().starved_frames << " starved, " << o.stats().busy_writes << " busy";

  // A seek while playing: the clock never shows a time before it.
  o.start_at(10.0);
  const auto after = o.position();
  if (after) {
    EXPECT_GE(*after, 10.0);
  }
  ASSERT_TRUE(wait_until([&] { return o.position() && *o.position() > 10.05; }, 3s));

  // A new plan keeps the sound going: a different tone is heard.
  o.set_plan(test::tone_plan(880, 0.3, 20));
  const auto changed = listen(*monitor, 1.0);
  EXPECT_NEAR(platform::testing::loudest_tone_amplitude(changed, 880, 12000), 0.3, 0.08);

  // Paused: silence. What the monitor hands over lags the speakers by as
  // much as the machine is busy (and a player starved just before the stop
  // leaves a gap in the sound still on its way), so it is read until 0.4 s
  // in a row are silent, within 3 s of sound after the stop: a tone that
  // went on would never give them.
  o.stop();
  int silent_in_a_row = 0;
  for (int i = 0; i < 30 && silent_in_a_row < 4; ++i) {
    const auto heard_now = listen(*monitor, 0.1);
    if (heard_now.size() < 1200) continue;
    const bool silent = platform::testing::loudest_tone_amplitude(heard_now, 880, 1200) < 0.02;
    silent_in_a_row = silent ? silent_in_a_row + 1 : 0;
  }
  EXPECT_EQ(silent_in_a_row, 4) << "the tone went on after the stop";
  monitor->stop();
}

}  // namespace
}  // namespace palvoro::playback
