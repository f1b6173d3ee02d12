#include "compositor/src/audio/denoise.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/audio/dsp.h"
#include "compositor/src/audio/resample.h"
#include "compositor/src/audio/speech.h"
#include "compositor/tests/audio/signals.h"
#include "project/src/wav.h"

namespace palvoro::denoise {
namespace {

using audio_test::db;
using audio_test::rms_left;
using audio_test::stereo_sine;

// What every suppressor behind the chain must do, whichever it is.
// What every suppressor behind the chain must do, whichever it is.
TEST(NoiseSuppressorContract, FrameSizeDelayAndProbability) {
  NoiseSuppressor s;
  std::array<float, kFrame> loud{}, quiet{}, out{};
  for (std::size_t i = 0; i < kFrame; ++i)
    loud[i] = static_cast<float>(8000 * std::sin(2 * std::numbers::pi * 200 * static_cast<double>(i) / 48000));
  auto peak_of = [](const std::array<float, kFrame>& a) {
    float p = 0;
    for (float v : a) p = std::max(p, std::fabs(v));
    return p;
  };
  float p = s.process_frame(loud, out);
  EXPECT_GE(p, 0.0f);
  EXPECT_LE(p, 1.0f);
  // Nothing of the frame has come out yet (overlapping windows may let a
  // faint edge through).
  EXPECT_LT(peak_of(out), 8000.0f * 0.03f);
  for (int i = 0; i < 20; ++i) {
    p = s.process_frame(loud, out);
    ASSERT_GE(p, 0.0f);
    ASSERT_LE(p, 1.0f);
  }
  // A silent frame after the tone: what comes out is still the tone, one
  // frame late; the silence itself comes out with the next frame.
  s.process_frame(quiet, out);
  EXPECT_GT(peak_of(out), 1000.0f);
  EXPECT_LE(peak_of(out), 32768.0f);
  s.process_frame(quiet, out);
  EXPECT_LT(peak_of(out), 8000.0f * 0.1f);
  // Values outside the 16-bit range and NaN are taken without harm.
  std::array<float, kFrame> wild{};
  wild.fill(1e9f);
  wild[3] = std::numeric_limits<float>::quiet_NaN();
  p = s.process_frame(wild, out);
  EXPECT_GE(p, 0.0f);
  EXPECT_LE(p, 1.0f);
}

TEST(DenoiseClip, OutputLinesUpWithInput) {
  // A sweep that never repeats: the clean sound correlates best with the
  // input at a lag of 0, not one suppressor frame later.
  std::vector<float> s(2 * 96000);
  double phase = 0;
  for (std::size_t i = 0; i < 96000; ++i) {
    const double hz = 200 + 1800 * static_cast<double>(i) / 96000;
    phase += 2 * std::numbers::pi * hz / 48000;
    s[2 * i] = s[2 * i + 1] = static_cast<float>(0.3 * std::sin(phase));
  }
  const auto input = s;
  denoise_clip(s.data(), s.size());
  int best_lag = 0;
  double best = -1;
  for (int lag = -960; lag <= 960; lag += 1) {
    double sum = 0;
    for (std::size_t i = 24000; i < 72000; i += 2) sum += static_cast<double>(input[2 * i]) * s[2 * (i + lag)];
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  EXPECT_LE(std::abs(best_lag), 2);
}

TEST(DenoiseClip, ShortBuffersKeepTheirLength) {
  for (std::size_t frames : {0u, 1u, 100u, 479u, 481u}) {
    SCOPED_TRACE(frames);
    auto s = stereo_sine(300, 0.3, frames);
    denoise_clip(s.data(), s.size());
    EXPECT_EQ(s.size(), 2 * frames);
    for (float v : s) ASSERT_TRUE(std::isfinite(v));
  }
  // The last run, shorter than a suppressor frame, comes out cleaned, not
  // as silence: a steady tone keeps sound to its end.
  auto s = stereo_sine(300, 0.3, 48000 + 200);
  denoise_clip(s.data(), s.size());
  EXPECT_GT(audio_test::peak_abs(std::span<const float>(s).subspan(2 * 48000)), 0.05f);
}

// The whole clip through one suppressor, as short clips are cleaned.
std::vector<float> one_suppressor(const std::vector<float>& in) {
  const std::size_t frames = in.size() / 2;
  StreamingDenoiser d;
  std::vector<float> out(frames), run(2 * kFrame);
  auto feed = [&](std::size_t at) {
    std::fill(run.begin(), run.end(), 0.0f);
    for (std::size_t i = 0; i < kFrame && at + i < frames; ++i) {
      run[2 * i] = in[2 * (at + i)];
      run[2 * i + 1] = in[2 * (at + i) + 1];
    }
    d.feed(run.data(), kFrame);
  };
  feed(0);
  for (std::size_t at = 0; at < frames; at += kFrame) {
    feed(at + kFrame);
    for (std::size_t i = 0; i < kFrame && at + i < frames; ++i) out[at + i] = d.next();
  }
  return out;
}

TEST(DenoiseClip, LongClipsCleanedInPiecesHaveNoSeam) {
  // 130 s of syllable-like sound over hiss: long enough to be cleaned in
  // pieces side by side (where the machine has the cores). Up to the first
  // boundary the result is what one suppressor gives; after it, each second
  // is as loud as one suppressor makes it, and nothing jumps at the seam.
  constexpr std::size_t frames = 130 * 48000;
  std::vector<float> s(2 * frames);
  std::mt19937 rng(7);
  std::normal_distribution<float> hiss(0.0f, 0.01f);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000;
    const double talk = std::fmod(t, 7.0) < 5.0 ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * 4 * t) : 0.0;
    s[2 * i] = s[2 * i + 1] = static_cast<float>(0.2 * talk * std::sin(2 * std::numbers::pi * 170 * t)) + hiss(rng);
  }
  const auto reference = one_suppressor(s);
  denoise_clip(s.data(), s.size());
  for (std::size_t i = 0; i < 40 * 48000; ++i) ASSERT_EQ(s[2 * i], reference[i]) << i;
  auto level_db = [&](std::size_t a, std::size_t b) {
    double d = 0, r = 0;
    for (std::size_t i = a; i < b; ++i) {
      d += std::pow(static_cast<double>(s[2 * i]), 2);
      r += std::pow(static_cast<double>(reference[i]), 2);
    }
    return 10 * std::log10(std::max(d, 1e-30) / std::max(r, 1e-30));
  };
  auto step_max = [&](const auto& x, std::size_t stride, std::size_t a, std::size_t b) {
    float m = 0;
    for (std::size_t i = a + 1; i < b; ++i) m = std::max(m, std::fabs(x[stride * i] - x[stride * (i - 1)]));
    return m;
  };
  for (std::size_t pieces = 2; pieces <= 4; ++pieces) {
    for (std::size_t k = 1; k < pieces; ++k) {
      const std::size_t seam = frames * k / pieces;
      SCOPED_TRACE(seam);
      for (int q = -2; q < 12; ++q) EXPECT_NEAR(level_db(seam + q * 48000, seam + (q + 1) * 48000), 0.0, 2.0) << q;
      EXPECT_LE(step_max(s, 2, seam - 4800, seam + 4800), 1.2f * step_max(reference, 1, seam - 4800, seam + 4800) + 0.01f);
    }
  }
}

// Spoken English from espeak-ng as 48 kHz stereo, or nothing when the
// program is missing.
std::vector<float> spoken(const std::filesystem::path& dir) {
  const auto wav = dir / "speech.wav";
  const std::string cmd = "espeak-ng -s 150 -w '" + wav.string() +
                          "' 'Here is the new dashboard. Click the button to open your reports, then pick a date.'"
                          " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  auto decoded = narration::read_wav(wav);
  if (!decoded) return {};
  std::vector<float> stereo;
  for (std::size_t i = 0; i < decoded->samples.size(); i += decoded->channels) {
    stereo.push_back(decoded->samples[i]);
    stereo.push_back(decoded->samples[i]);
  }
  return music::resample_to_48k(stereo, decoded->sample_rate);
}

class SpokenFixture : public test::TempDirTest {
 protected:
  void SetUp() override {
    speech_ = spoken(dir());
    if (speech_.empty()) GTEST_SKIP() << "espeak-ng is not installed; no spoken fixture";
    // Two seconds of hiss, the sentence over hiss, two seconds of hiss.
    lead_ = 2 * 48000;
    mix_.assign(2 * lead_, 0.0f);
    mix_.insert(mix_.end(), speech_.begin(), speech_.end());
    mix_.resize(mix_.size() + 2 * lead_, 0.0f);
    std::mt19937 rng(3);
    std::normal_distribution<float> hiss(0.0f, 0.005f);
    for (float& v : mix_) v += hiss(rng);
  }
  std::vector<float> speech_, mix_;
  std::size_t lead_ = 0;
};

TEST_F(SpokenFixture, CleanUpTakesOutHissAndKeepsTheVoice) {
  auto cleaned = mix_;
  dsp::apply_preset(cleaned.data(), cleaned.size(), TrackPreset::NoiseReduction, nullptr, 0);
  const std::size_t frames = mix_.size() / 2;
  const std::size_t speech_from = lead_, speech_to = frames - lead_;
  // The hiss after the sentence (the suppressor has learnt it by then).
  const double hiss_before = rms_left(mix_, speech_to + 24000, frames);
  const double hiss_after = rms_left(cleaned, speech_to + 24000, frames);
  EXPECT_LT(db(hiss_after / hiss_before), -6.0);
  const double voice_before = rms_left(mix_, speech_from, speech_to);
  const double voice_after = rms_left(cleaned, speech_from, speech_to);
  EXPECT_GT(db(voice_after / voice_before), -6.0);
}

TEST_F(SpokenFixture, SpeechIsFoundWhereItIsSpoken) {
  speech::Meter meter;
  meter.feed_48k_stereo(mix_);
  const double total = static_cast<double>(mix_.size() / 2) / 48000;
  const auto intervals = speech::merge_windows(meter.windows(), total);
  ASSERT_FALSE(intervals.empty());
  const double speech_start = 2.0, speech_end = total - 2.0;
  EXPECT_GE(intervals.front().first, speech_start - 1.0);
  EXPECT_LE(intervals.front().first, speech_start + 1.0);
  EXPECT_LE(intervals.back().second, speech_end + 1.5);
  EXPECT_GE(intervals.back().second, speech_end - 1.5);
}

}  // namespace
}  // namespace palvoro::denoise
