/*
 * Checks that time_stretch changes the length of interleaved stereo by the inverse of the speed
 * while pitch and level stay. Sizes passed in and returned count floats, two for each frame. Sine
 * tones test the sound itself; the other tests cover the plain copy at speed one, very short,
 * empty and silent input, and speeds that cannot be used.
 */
#include "compositor/src/audio/time_stretch.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "compositor/tests/audio/signals.h"

namespace palvoro::audio {
namespace {

using audio_test::db;
using audio_test::frequency_left;
using audio_test::rms_left;
using audio_test::stereo_sine;

TEST(TimeStretch, KeepsPitchAndLevelAtOtherSpeeds) {
  struct Case {
    double speed;
    std::size_t in_frames;
    std::size_t out_frames;
  };
  // The output has input frames divided by speed: 96000 / 1.5 = 64000 and 48000 / 0.8 = 60000.
  const Case cases[] = {{1.5, 96000, 64000}, {2.0, 96000, 48000}, {0.5, 48000, 96000}, {0.8, 48000, 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const auto in = stereo_sine(440, 0.5, c.in_frames);
    const auto out = time_stretch(in.data(), in.size(), c.speed);
    ASSERT_EQ(out.size(), 2 * c.out_frames);
    // Pitch and level are measured away from both ends, where the stretched sound is less even.
    const std::size_t from = 1024, to = c.out_frames - 2048;
    // Half a percent is 2.2 Hz. Merely playing the samples faster would fail by far: at speed 1.5
    // the tone would be at 660 Hz.
    EXPECT_NEAR(frequency_left(out, from, to), 440.0, 440.0 * 0.005);
    EXPECT_NEAR(db(rms_left(out, from, to)), db(0.5 / std::sqrt(2.0)), 0.5);
    // The start is level-corrected too.
    EXPECT_NEAR(db(rms_left(out, 100, 1024)), db(0.5 / std::sqrt(2.0)), 1.0);
  }
}

TEST(TimeStretch, SpeedOneIsACopy) {
  const auto in = stereo_sine(440, 0.5, 1001);
  EXPECT_EQ(time_stretch(in.data(), in.size(), 1.0), in);
  // A speed this close to one must take the copying path too, giving identical samples.
  EXPECT_EQ(time_stretch(in.data(), in.size(), 1.0 + 1e-10), in);
}

TEST(TimeStretch, EdgeInputs) {
  const auto short_tone = stereo_sine(440, 0.5, 500);
  // 500 / 1.5 is 333.3, which gives 333 whole frames.
  EXPECT_EQ(time_stretch(short_tone.data(), short_tone.size(), 1.5).size(), 2u * 333);
  EXPECT_TRUE(time_stretch(nullptr, 0, 1.5).empty());

  std::vector<float> silence(2 * 10000, 0.0f);
  const auto out = time_stretch(silence.data(), silence.size(), 1.25);
  ASSERT_EQ(out.size(), 2u * 8000);
  for (float v : out) ASSERT_EQ(v, 0.0f);

  // Speeds that make no sense give no sound instead of a crash or a
  // runaway allocation.
  for (double speed : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e-30}) {
    SCOPED_TRACE(speed);
    EXPECT_TRUE(time_stretch(short_tone.data(), short_tone.size(), speed).empty());
  }
  // Infinite speed: no output frames.
  EXPECT_TRUE(time_stretch(short_tone.data(), short_tone.size(), std::numeric_limits<double>::infinity()).empty());
}

}  // namespace
}  // namespace palvoro::audio
