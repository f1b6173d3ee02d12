/*
 * Checks the sample-level helpers that other audio code builds on: replacing non-finite values,
 * converting to 48 kHz, trimming quiet ends and choosing a display gain. Inputs are synthetic, so
 * expected lengths, levels and frequencies can be worked out by hand. Resampled sound is measured
 * only away from its ends, where the filter has full input on both sides.
 */
#include "compositor/src/audio/resample.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "compositor/tests/audio/signals.h"

namespace palvoro {
namespace {

using audio_test::db;
using audio_test::frequency_left;
using audio_test::rms_left;
using audio_test::stereo_sine;

TEST(ZeroNonFinite, ReplacesAndCounts) {
  std::vector<float> s{1, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -2};
  EXPECT_EQ(audio::zero_non_finite(s), 2u);
  EXPECT_EQ(s, (std::vector<float>{1, 0, 0, -2}));
}

TEST(ResampleTo48k, KeepsFrequencyAndLevel) {
  for (double rate : {8000.0, 22050.0, 32000.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    const double hz = 997;
    const std::size_t n = static_cast<std::size_t>(rate * 2);
    const auto in = stereo_sine(hz, 0.5, n, rate);
    const auto out = music::resample_to_48k(in, rate);
    // The rounded frame count is part of the contract. Here every rate has two seconds of input,
    // so each gives 96000 frames, or 192000 interleaved samples.
    ASSERT_EQ(out.size(), 2 * static_cast<std::size_t>(std::llround(static_cast<double>(n) * 48000.0 / rate)));
    // Away from the edges, where the filter reaches past the sound.
    const std::size_t from = 4800, to = out.size() / 2 - 4800;
    EXPECT_NEAR(frequency_left(out, from, to), hz, hz * 0.001);
    EXPECT_NEAR(db(rms_left(out, from, to)), db(0.5 / std::sqrt(2.0)), 0.05);
  }
}

TEST(ResampleTo48k, RemovesWhatCannotBeHeldAt48k) {
  // 30 kHz in a 96 kHz file lies above the new Nyquist frequency.
  const auto in = stereo_sine(30000, 0.5, 96000, 96000);
  // Without filtering, the tone would fold back to 48 - 30 = 18 kHz at about -9 dB.
  const auto out = music::resample_to_48k(in, 96000);
  EXPECT_LT(db(rms_left(out, 4800, 43200)), -60.0);
}

TEST(ResampleTo48k, SameRateIsACopyAndAbsurdRatesGiveNothing) {
  const auto in = stereo_sine(440, 0.5, 1000);
  EXPECT_EQ(music::resample_to_48k(in, 48000), in);
  // 1e-300 is positive and finite, yet would ask for about 4.8e307 frames, so checking the sign
  // and finiteness alone isn't enough.
  for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), 1e-300}) {
    SCOPED_TRACE(rate);
    EXPECT_TRUE(music::resample_to_48k(in, rate).empty());
  }
  EXPECT_TRUE(music::resample_to_48k({}, 44100).empty());
}

TEST(TrimSilence, CutsQuietEnds) {
  std::vector<float> s(2 * 24000, 0.0f);  // 0.5 s of silence
  // The phase of 0.3 makes the first frame non-zero (about 0.15); starting at 0 it would be
  // trimmed with the silence and the sizes would differ.
  const auto tone = stereo_sine(440, 0.5, 4800, 48000, 0.3);
  s.insert(s.end(), tone.begin(), tone.end());
  s.resize(s.size() + 2 * 100, 0.00005f);
  s.push_back(0.7f);  // an odd trailing sample
  const auto t = music::trim_silence(s);
  ASSERT_EQ(t.size(), tone.size());
  EXPECT_EQ(t.front(), tone.front());

  // A frame is kept whole when either side is audible, so the silent right sample stays beside
  // 0.0002.
  std::vector<float> one_side{0, 0, 0.0002f, 0, 0, 0};
  EXPECT_EQ(music::trim_silence(one_side), (std::vector<float>{0.0002f, 0}));
  EXPECT_TRUE(music::trim_silence(std::vector<float>(100, 0.0001f)).empty());
}

TEST(DisplayGain, LiftsQuietListsUpTo16) {
  struct Case {
    float level;
    std::size_t count;
    float gain;
  };
  // The gain is 1 / level: 0.25 gives 4, while 0.01 would give 100 and is capped at 16. Levels
  // above 1 are not lowered, and near-silent or empty lists stay at 1.
  const Case cases[] = {{0.25f, 1000, 4.0f}, {0.01f, 1000, 16.0f}, {2.0f, 1000, 1.0f}, {0.00005f, 300, 1.0f},
                        {0.5f, 0, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_FLOAT_EQ(levels::display_gain(std::vector<float>(c.count, c.level)), c.gain);
  }
  // NaN entries must not spoil the peak; the one real value, 0.5, gives a gain of 2.
  std::vector<float> with_nan(200, std::numeric_limits<float>::quiet_NaN());
  with_nan[150] = 0.5f;
  EXPECT_FLOAT_EQ(levels::display_gain(with_nan), 1.0f / 0.5f);
}

}  // namespace
}  // namespace palvoro
