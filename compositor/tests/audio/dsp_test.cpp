#include "compositor/src/audio/dsp.h"

#include <array>
#include <cmath>
#include <span>

#include <gtest/gtest.h>

#include "compositor/tests/audio/signals.h"

namespace palvoro::dsp {
namespace {

using audio_test::db;
using audio_test::rms_left;
using audio_test::stereo_sine;

// Steady-state response of a cascade at `hz`, in dB.
double response_db(std::vector<Biquad> cascade, double hz) {
  auto s = stereo_sine(hz, 0.25, 48000);
  run_cascade(cascade, s.data(), s.size());
  return db(rms_left(s, 24000, 48000) / (0.25 / std::sqrt(2.0)));
}

TEST(Equaliser, CookbookDesignsHitTheirMarks) {
  struct Case {
    const char* name;
    std::vector<Biquad> cascade;
    double hz;
    double expected_db;
  };
  const double q = 1 / std::sqrt(2.0);
  const Case cases[] = {
      {"high-pass corner", {high_pass(80, q)}, 80, -3.01},
      {"high-pass far above", {high_pass(80, q)}, 5000, 0.0},
      {"high-pass removes rumble", {high_pass(80, q)}, 20, -24.1},
      {"low-pass corner", {low_pass(6500, q)}, 6500, -3.01},
      {"peaking centre", {peaking(300, 1.0, -2)}, 300, -2.0},
      {"peaking far away", {peaking(300, 1.0, -2)}, 10000, 0.0},
      {"low shelf bottom", {low_shelf(140, 2)}, 15, 2.0},
      {"high shelf top", {high_shelf(10000, 1.5)}, 22000, 1.5},
      {"band-pass peak", {band_pass(8450, 1.2)}, 8450, 0.0},
      {"fourth-order Butterworth corner", preset_filters(TrackPreset::Denoise), 80, -3.01},
      {"podcast presence", preset_filters(TrackPreset::Podcast), 4000, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(response_db(c.cascade, c.hz), c.expected_db, 0.15);
  }
  EXPECT_TRUE(preset_filters(TrackPreset::None).empty());
  EXPECT_EQ(preset_filters(TrackPreset::Voice).size(), 4u);
}

TEST(Compressor, ReducesAboveTheThresholdAndAddsMakeup) {
  struct Case {
    double peak_db;
    double out_peak_db;
  };
  // Voice: -24 dB, 2.5:1, knee 6, makeup +4. -6 dBFS is 18 dB over: 10.8 dB
  // of reduction; -40 dBFS is under the knee: makeup only.
  const Case cases[] = {{-6, -6 - 10.8 + 4}, {-40, -36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peak_db);
    auto s = stereo_sine(1000, std::pow(10.0, c.peak_db / 20), 48000);
    double envelope = 0;
    kVoiceCompressor.process(envelope, s.data(), s.size());
    float peak = 0;
    for (std::size_t i = 24000; i < 48000; ++i) peak = std::max(peak, std::fabs(s[2 * i]));
    // The detector follows each cycle, so the gain moves a little within one.
    EXPECT_NEAR(db(peak), c.out_peak_db, 1.0);
  }
}

TEST(PresetChain, NoneIsUntouchedAndDenoiseIsMono) {
  auto s = stereo_sine(300, 0.3, 4800);
  for (std::size_t i = 0; i < 4800; ++i) s[2 * i + 1] = -0.1f;
  const auto original = s;
  apply_preset(s.data(), s.size(), TrackPreset::None, nullptr, 0);
  EXPECT_EQ(s, original);
  apply_preset(s.data(), s.size(), TrackPreset::Denoise, nullptr, 0);
  ASSERT_EQ(s.size(), original.size());
  for (std::size_t i = 0; i < 4800; ++i) ASSERT_EQ(s[2 * i], s[2 * i + 1]);
}

TEST(PresetChain, StreamingMatchesWholeClip) {
  // Without the podcast's evener (measured differently on purpose), the
  // streaming chain fed block by block gives the whole-clip result.
  auto tone = stereo_sine(220, 0.2, 48000);
  const auto noise = stereo_sine(3100, 0.02, 48000, 48000, 1.0);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += noise[i];
  for (TrackPreset preset : {TrackPreset::Voice, TrackPreset::NoiseReduction, TrackPreset::Denoise}) {
    SCOPED_TRACE(static_cast<int>(preset));
    auto whole = tone;
    apply_preset(whole.data(), whole.size(), preset, nullptr, 0);

    VoiceChain chain(preset, std::nullopt);
    constexpr std::size_t kBlock = 480;
    std::vector<float> padded = tone;
    padded.resize(tone.size() + 2 * kBlock, 0.0f);
    chain.prime(padded.data(), 2 * kBlock);
    auto streamed = tone;
    for (std::size_t at = 0; at < 48000; at += kBlock) {
      chain.process(streamed.data() + 2 * at, 2 * kBlock, padded.data() + 2 * (at + kBlock), 2 * kBlock);
    }
    ASSERT_EQ(streamed, whole);
  }
}

TEST(PresetChain, PodcastPauseQuieting) {
  // Speech everywhere: every gain is 1 and every block is speech, which is
  // what the chain does without speech spans.
  auto all_speech = stereo_sine(440, 0.1, 4 * 19200);
  auto without = all_speech;
  speech::SpeechSpans everywhere;
  everywhere.spans = {{0, 4 * 19200}};
  apply_preset(all_speech.data(), all_speech.size(), TrackPreset::Podcast, &everywhere, 0);
  apply_preset(without.data(), without.size(), TrackPreset::Podcast, nullptr, 0);
  ASSERT_EQ(all_speech, without);

  // An empty span list: every frame is pulled down and no block counts as
  // speech, so the evener stays at 0 dB.
  auto quiet = stereo_sine(440, 0.1, 4 * 19200);
  auto reference = quiet;
  speech::SpeechSpans none;
  apply_preset(quiet.data(), quiet.size(), TrackPreset::Podcast, &none, 0);
  denoise::denoise_clip(reference.data(), reference.size());
  auto cascade = preset_filters(TrackPreset::Podcast);
  run_cascade(cascade, reference.data(), reference.size());
  de_esser(reference.data(), reference.size(), 6500, 8);
  double envelope = 0;
  kPodcastCompressor.process(envelope, reference.data(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_NEAR(quiet[i], reference[i] * 0.0316f, 1e-6) << i;
}

TEST(LevelEvener, MovesQuietSpeechTowardsTheTargetWithinRange) {
  struct Case {
    const char* name;
    double amplitude_db;  // of the sine's peak
    std::optional<bool> speech;  // speech blocks all this value, or none given
    double gain_last_block_min, gain_last_block_max;
  };
  // Level of a sine is its peak - 3 dB; -40 dB peak is -43 dB: 23 dB under
  // the target, clamped to +10; after 20 blocks the gain is close to +10.
  const Case cases[] = {
      {"quiet speech raised", -40, std::nullopt, 9.5, 10.0},
      {"not speech: kept", -40, false, -0.01, 0.01},
      {"below -50 dB: kept", -50, std::nullopt, -0.01, 0.01},
      {"loud speech lowered", -3, true, -10.0, -9.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double a = std::pow(10.0, c.amplitude_db / 20);
    auto s = stereo_sine(1000, a, 20 * kLevelBlock);
    std::vector<bool> blocks(20, c.speech.value_or(true));
    even_levels(s.data(), s.size(), -20, 10, c.speech ? &blocks : nullptr);
    const double gain = db(rms_left(s, 19 * kLevelBlock + 9600, 20 * kLevelBlock) / (a / std::sqrt(2.0)));
    EXPECT_GE(gain, c.gain_last_block_min);
    EXPECT_LE(gain, c.gain_last_block_max);
  }
}

TEST(Leveler, MeasuresABlockThenRampsDuringTheNext) {
  const double a = std::pow(10.0, -40.0 / 20);
  auto s = stereo_sine(1000, a, 3 * kLevelBlock);
  Leveler l;
  l.process(s.data(), s.size());
  // First block untouched, second ramps to the first step (0.25 of +10 dB),
  // third starts there.
  EXPECT_NEAR(db(rms_left(s, 0, kLevelBlock) / (a / std::sqrt(2.0))), 0.0, 0.01);
  EXPECT_NEAR(db(rms_left(s, 2 * kLevelBlock, 2 * kLevelBlock + 480) / (a / std::sqrt(2.0))), 2.5, 0.05);
}

TEST(TrackAnalyzer, WindowsPercentilesAndPeakAfterTheEqualiser) {
  std::vector<float> silence(2 * 48000, 0.0f);
  EXPECT_FALSE(TrackAnalyzer::analyse(silence.data(), silence.size()));
  const auto short_tone = stereo_sine(1000, 0.1, 21600);  // 0.45 s: 9 windows
  EXPECT_FALSE(TrackAnalyzer::analyse(short_tone.data(), short_tone.size()));
  const auto half = stereo_sine(1000, 0.1, 24000);  // 0.5 s: 10 windows
  auto a = TrackAnalyzer::analyse(half.data(), half.size());
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->p10_db, db(0.1 / std::sqrt(2.0)), 0.05);
  EXPECT_NEAR(a->p90_db, db(0.1 / std::sqrt(2.0)), 0.05);

  // Ten windows at rising levels: indices 1 and 9 of the sorted list.
  std::vector<float> steps;
  for (int w = 0; w < 10; ++w) steps.insert(steps.end(), 4800, static_cast<float>(0.01 * (w + 1)));
  a = TrackAnalyzer::analyse(steps.data(), steps.size());
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->p10_db, db(0.02), 1e-6);
  EXPECT_NEAR(a->p90_db, db(0.10), 1e-6);

  // A rumble under the voice high-pass does not raise the peak.
  auto rumble = stereo_sine(20, 0.6, 48000);
  const auto voice = stereo_sine(1000, 0.1, 48000);
  for (std::size_t i = 0; i < rumble.size(); ++i) rumble[i] += voice[i];
  TrackAnalyzer filtered(TrackPreset::Voice);
  filtered.feed(rumble.data(), rumble.size() / 2);
  filtered.feed(rumble.data() + rumble.size() / 2, rumble.size() / 2);
  a = filtered.finish();
  ASSERT_TRUE(a);
  EXPECT_LT(a->peak, 0.25);
  EXPECT_GT(TrackAnalyzer::analyse(rumble.data(), rumble.size())->peak, 0.6);
}

TEST(VoiceChain, PodcastDeEsserNeedsTheAnalysis) {
  EXPECT_FALSE(VoiceChain(TrackPreset::Podcast, std::nullopt).de_esser_on());
  EXPECT_TRUE(VoiceChain(TrackPreset::Podcast, TrackAnalysis{-40, -20, 0.5}).de_esser_on());
  EXPECT_FALSE(VoiceChain(TrackPreset::Voice, TrackAnalysis{-40, -20, 0.5}).de_esser_on());
}

TEST(VoiceChain, ShortLookaheadRunsDryIntoSilence) {
  VoiceChain chain(TrackPreset::Denoise, std::nullopt);
  auto tone = stereo_sine(440, 0.3, 960);
  chain.prime(tone.data(), 960);
  std::vector<float> block(960, 1.0f);
  chain.process(block.data(), block.size(), tone.data() + 960, 200);  // only 100 frames ahead
  // Too little to fill a suppressor frame: the queue is dry and the block
  // is silence.
  for (float v : block) ASSERT_EQ(v, 0.0f);
}

TEST(NoiseProfile, FloorAndLoudPercentiles) {
  std::vector<std::array<float, 5>> frames;
  for (int i = 0; i < 19; ++i) frames.push_back({0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
  EXPECT_FALSE(denoise::noise_profile(frames));
  frames.clear();
  for (int i = 1; i <= 20; ++i) {
    const float v = 0.01f * static_cast<float>(i);
    frames.push_back({v, v, v, v, v});
  }
  frames.push_back({0, 0, 0, 0, 0});  // below -100 dB: left out
  auto p = denoise::noise_profile(frames);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->first, 20 * std::log10(0.02), 1e-4);
  EXPECT_NEAR(p->second, 20 * std::log10(0.20), 1e-4);
}

// Clean speech between pauses of digital silence: the quietest twentieth of
// the track is silence, so the floor is too (and no noise is suggested),
// however close together the loud and the quiet words are.
TEST(NoiseProfile, PausesOfDigitalSilenceAreTheFloor) {
  std::vector<std::array<float, 5>> frames;
  for (int i = 0; i < 100; ++i) {
    const float v = i % 10 < 3 ? 0.0f : 0.05f + 0.001f * static_cast<float>(i % 7);
    frames.push_back({v, v, v, v, v});
  }
  auto p = denoise::noise_profile(frames);
  ASSERT_TRUE(p);
  EXPECT_LE(p->first, -100.0);
  EXPECT_NEAR(p->second, 20 * std::log10(0.056), 1e-3);
}

}  // namespace
}  // namespace palvoro::dsp
