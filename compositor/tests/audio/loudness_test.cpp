/*
 * Checks loudness measurement, normalisation, peak limiting and master volume on synthetic 48 kHz
 * stereo buffers whose figures can be worked out by hand. Samples are interleaved, so frame f sits
 * at 2 * f and 2 * f + 1; the functions under test take a count of floats, while stereo_sine takes
 * frames. Normalising, limiting and volume work in place, so a test that needs the earlier state
 * measures or copies it first. For sound too complex to predict, libebur128 run directly over the
 * whole buffer supplies the expected figures.
 */
#include "compositor/src/audio/loudness.h"

#include <cmath>
#include <limits>

#include <ebur128.h>
#include <gtest/gtest.h>
#include <random>

#include "base/testing/testing.h"
#include "compositor/src/style/audio.h"
#include "compositor/tests/audio/signals.h"

namespace palvoro::audio {
namespace {

using audio_test::stereo_sine;

// The RMS of a sine is 3 dB under its peak, and summing the power of two equal channels gives
// those 3 dB back, so the LUFS figure equals the peak in dBFS.
TEST(Loudness, SineAtMinus23DbfsMeasuresMinus23Lufs) {
  // A 1 kHz stereo sine with peaks at -23 dBFS reads -23 LUFS (EBU test case).
  const auto s = stereo_sine(1000, std::pow(10.0, -23.0 / 20.0), 5 * 48000);
  auto m = measure_loudness(s.data(), s.size());
  PV_ASSERT_OK(m);
  EXPECT_NEAR(m->lufs, -23.0, 0.1);
  EXPECT_NEAR(m->true_peak_db, -23.0, 0.1);
}

TEST(Loudness, SilenceIsNotAnErrorAndStaysUntouched) {
  std::vector<float> s(2 * 48000, 0.0f);
  AudioStyle style;
  auto r = normalize_loudness(s.data(), s.size(), style);
  PV_ASSERT_OK(r);
  EXPECT_TRUE(std::isinf(r->before_lufs) && r->before_lufs < 0);
  // Both sides are minus infinity, which compare equal; a tolerance check would subtract them and
  // get NaN.
  EXPECT_EQ(r->after_lufs, r->before_lufs);
  EXPECT_EQ(r->gain_db, 0.0);
  // A peak of zero has no logarithm, so it is floored: 20 * log10(1e-12) = -240.
  EXPECT_NEAR(r->true_peak_db, -240.0, 1e-9);
  EXPECT_FALSE(r->limited);
  for (float v : s) ASSERT_EQ(v, 0.0f);
}

TEST(Loudness, NormaliserReachesTheTargetInPasses) {
  struct Case {
    const char* name;
    double amplitude;  // of a 1 kHz sine; loudness is about its peak in dBFS
    double target;
    double gain;  // expected total gain of the passes
  };
  // Every target leaves the sine's peak near -16 dBFS or lower, so the limiter has nothing to do.
  // In the second case 0.9 is about -0.9 dBFS, and -0.9 - 35 = -35.9.
  const Case cases[] = {
      {"10 dB below", std::pow(10.0, -26.0 / 20.0), -16.0, 10.0},
      {"needs -35 dB over two passes", 0.9, -35.9, -35.0},
      {"already at the target", std::pow(10.0, -16.0 / 20.0), -16.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = stereo_sine(1000, c.amplitude, 3 * 48000);
    auto before = measure_loudness(s.data(), s.size());
    PV_ASSERT_OK(before);
    AudioStyle style;
    style.target_lufs = c.target;
    auto r = normalize_loudness(s.data(), s.size(), style);
    PV_ASSERT_OK(r);
    EXPECT_NEAR(r->before_lufs, before->lufs, 1e-9);
    EXPECT_NEAR(r->after_lufs, c.target, 0.1);
    EXPECT_NEAR(r->gain_db, c.target - before->lufs, 0.1);
    EXPECT_NEAR(r->gain_db, c.gain, 0.2);
    EXPECT_FALSE(r->limited);
  }
}

TEST(Loudness, InterSamplePeakAboveTheLimitIsTrimmedToIt) {
  // 12 kHz at a quarter of the rate, phase 45 degrees: every sample is at
  // 0.707 of the amplitude (under the limiter's ceiling), the true peak is
  // the amplitude itself, +0.8 dBTP.
  auto s = stereo_sine(12000, 1.1, 3 * 48000, 48000, std::numbers::pi / 4);
  auto m = measure_loudness(s.data(), s.size());
  PV_ASSERT_OK(m);
  EXPECT_GT(m->true_peak_db, -1.0);
  AudioStyle style;
  // Aiming at the loudness already measured leaves the loudness step almost nothing to do, so the
  // drop in true peak comes from the trim alone.
  style.target_lufs = m->lufs;
  auto r = normalize_loudness(s.data(), s.size(), style);
  PV_ASSERT_OK(r);
  EXPECT_LE(r->true_peak_db, -1.0);
  EXPECT_GT(r->true_peak_db, -1.2);
}

TEST(Loudness, SpikesAreLimitedUnderTheTruePeakCeiling) {
  // A quiet tone with full-scale clicks, raised by about 14 dB.
  auto s = stereo_sine(440, 0.03, 4 * 48000);
  // Raising by 14 dB multiplies by about 5, which would take these clicks far past full scale,
  // while the tone itself only reaches about 0.15.
  for (std::size_t f = 1000; f < 4 * 48000; f += 24000) {
    s[2 * f] = 1.0f;
    s[2 * f + 1] = -1.0f;
  }
  AudioStyle style;
  auto r = normalize_loudness(s.data(), s.size(), style);
  PV_ASSERT_OK(r);
  EXPECT_TRUE(r->limited);
  EXPECT_LE(r->true_peak_db, style.true_peak_db);
  EXPECT_NEAR(r->after_lufs, style.target_lufs, 0.5);
  EXPECT_NE(loudness_line(*r).find(", limited"), std::string::npos);
}

// The look-ahead is 240 frames, 5 ms at 48 kHz, so the reduction starts at frame 1000 - 240 = 760.
// The gain is 0.8414 / 0.9, about 0.935, and takes the steady 0.5 to about 0.467. Only left
// samples are compared, because the NaN on the right never equals itself.
TEST(Limiter, OneFrameOverTheCeilingPullsDownTheLookAheadAndRecovers) {
  const float ceiling = 0.8414f;
  std::vector<float> s(2 * 20000, 0.5f);
  s[2 * 1000] = 0.9f;
  s[2 * 1000 + 1] = std::numeric_limits<float>::quiet_NaN();  // a NaN right side reads as the left
  const auto original = s;
  ASSERT_TRUE(limit_peaks(s.data(), s.size(), ceiling));
  const float g = ceiling / 0.9f;
  for (std::size_t f = 0; f < 760; ++f) ASSERT_EQ(s[2 * f], original[2 * f]) << f;
  for (std::size_t f = 760; f <= 1000; ++f) ASSERT_FLOAT_EQ(s[2 * f], original[2 * f] * g) << f;
  EXPECT_GT(s[2 * 1001], 0.5f * g);
  EXPECT_LT(s[2 * 1001], 0.5f);
  EXPECT_NEAR(s[2 * 19999], 0.5f, 0.5f * (1 - g) * 0.1);  // most of the way back after 80 ms x 4
  EXPECT_LE(std::fabs(s[2 * 1000]), ceiling * 1.000001f);
}

TEST(Limiter, BufferUnderTheCeilingIsLeftBitForBit) {
  auto s = stereo_sine(440, 0.8, 4800);
  const auto original = s;
  EXPECT_FALSE(limit_peaks(s.data(), s.size(), 0.8414f));
  EXPECT_EQ(s, original);
}

TEST(MasterVolume, ClampedScaledAndLimited) {
  struct Case {
    double volume;
    bool normalize;
    float expected_scale;  // on a quiet sample; 1 = untouched
    bool limited;
  };
  // The spike of 0.9 decides whether limiting happens: 0.5 gives 0.45, under the ceiling, while
  // 3.0 is clamped to 2 and gives 1.8, and 1.5 gives 1.35. NaN counts as a volume of 1.
  const Case cases[] = {
      {1.0000005, true, 1.0f, false},
      {std::numeric_limits<double>::quiet_NaN(), true, 1.0f, false},
      {0.5, true, 0.5f, false},
      {3.0, true, 2.0f, true},
      {1.5, false, 1.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    std::vector<float> s(2 * 48000, 0.1f);
    s[2 * 30000] = 0.9f;
    s[2 * 30000 + 1] = -0.9f;
    AudioStyle style;
    style.master_volume = c.volume;
    style.normalize = c.normalize;
    EXPECT_EQ(apply_master_volume(s.data(), s.size(), style), c.limited);
    // The first frame lies far ahead of the spike at frame 30000, outside the limiter's
    // look-ahead, so it shows the volume scale alone.
    EXPECT_FLOAT_EQ(s[0], 0.1f * c.expected_scale);
    if (c.limited) {
      // The ceiling follows the style's true-peak limit only when normalising; otherwise it sits
      // just under full scale.
      const float ceiling = c.normalize ? limiter_ceiling(style) : 0.999f;
      EXPECT_LE(audio_test::peak_abs(s), ceiling * 1.000001f);
    } else {
      EXPECT_FLOAT_EQ(audio_test::peak_abs(s), 0.9f * c.expected_scale);
    }
  }
}

// The meter as libebur128 alone gives it, over one whole buffer.
LoudnessMeasure reference_measure(const std::vector<float>& s) {
  ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(st, s.data(), s.size() / 2);
  LoudnessMeasure m;
  ebur128_loudness_global(st, &m.lufs);
  double peak = 0;
  for (unsigned ch = 0; ch < 2; ++ch) {
    double tp = 0;
    // The library gives a linear amplitude per channel, so the louder channel is picked first and
    // converted to dB once at the end.
    ebur128_true_peak(st, ch, &tp);
    peak = std::max(peak, tp);
  }
  m.true_peak_db = 20 * std::log10(std::max(peak, 1e-12));
  ebur128_destroy(&st);
  return m;
}

TEST(Loudness, AgreesWithTheSingleMeterOnLongAndShortBuffers) {
  // Long buffers are measured in pieces on several threads; the figures stay
  // those of one meter over the whole buffer.
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  struct Case {
    const char* name;
    std::vector<float> sound;
  };
  std::vector<Case> cases;
  cases.push_back({"inter-sample peaks", audio_test::stereo_sine(11025, 0.5, 48000, 48000, 0.7)});
  auto long_noise = audio_test::stereo_sine(997, 0.2, 90 * 48000);
  // The index counts floats, so 96000 of them make one second of stereo: every third second gets
  // the full noise and the others a tenth of it.
  for (std::size_t i = 0; i < long_noise.size(); ++i) long_noise[i] += noise(rng) * ((i / 96000) % 3 == 0 ? 1.0f : 0.1f);
  // This is the right channel at 40 s, in a quiet second as 40 % 3 = 1, so a peak missed in one
  // channel or one piece would show.
  long_noise[2 * 48000 * 40 + 1] = 0.95f;  // a lone spike in a later piece
  cases.push_back({"90 s of gated noise", std::move(long_noise)});
  for (const auto& c : cases) {
    auto ours = measure_loudness(c.sound.data(), c.sound.size());
    PV_ASSERT_OK(ours);
    const auto ref = reference_measure(c.sound);
    EXPECT_NEAR(ours->lufs, ref.lufs, 0.01) << c.name;
    EXPECT_NEAR(ours->true_peak_db, ref.true_peak_db, 0.001) << c.name;
  }
}

TEST(Loudness, ReportLine) {
  // The values are chosen to need rounding: loudness and gain to one decimal, true peak to two. A
  // positive gain carries its plus sign.
  LoudnessReport r{-20.04, -16.0, 4.04, -3.214, false};
  EXPECT_EQ(loudness_line(r), "loudness -20.0 LUFS → -16.0 LUFS (gain +4.0 dB), true peak -3.21 dBTP");
  r.limited = true;
  r.gain_db = -2;
  EXPECT_EQ(loudness_line(r),
            "loudness -20.0 LUFS → -16.0 LUFS (gain -2.0 dB), true peak -3.21 dBTP, limited");
}

}  // namespace
}  // namespace palvoro::audio
