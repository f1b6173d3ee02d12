// The soundtrack of a 10-minute project, made the way an export makes it from
// what exists so far: the microphone through the noise-reduction clean-up
// preset, system sound, a music bed mixed under them, then loudness
// normalisation and master volume. The anchor is one bare loudness
// measurement (EBU R128 with true peak) of the same buffer, in the same run.
// Counters: x_realtime (seconds of sound per second of work) and, for the
// whole process, peak_rss_mb against raw_mb (the stereo float samples of the
// tracks held at once).

#include <sys/resource.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/src/audio/dsp.h"
#include "compositor/src/audio/loudness.h"
#include "compositor/src/style/audio.h"

namespace palvoro {
namespace {

constexpr std::size_t kSeconds = 600;
constexpr std::size_t kFrames = kSeconds * 48000;

// Syllable-like speech over hiss, a chord of a song, and occasional system
// chimes: enough structure that every stage does its real work.
std::vector<float> make_mic() {
  std::vector<float> s(2 * kFrames);
  std::mt19937 rng(1);
  std::normal_distribution<float> hiss(0.0f, 0.003f);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / 48000;
    const double talk = std::fmod(t, 7.0) < 5.0 ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * 4 * t) : 0.0;
    const auto v = static_cast<float>(0.2 * talk * std::sin(2 * std::numbers::pi * 170 * t)) + hiss(rng);
    s[2 * i] = s[2 * i + 1] = v;
  }
  return s;
}

std::vector<float> make_tone(double hz, double level, double period_s, double on_s) {
  std::vector<float> s(2 * kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / 48000;
    const double gate = std::fmod(t, period_s) < on_s ? 1.0 : 0.0;
    s[2 * i] = static_cast<float>(level * gate * std::sin(2 * std::numbers::pi * hz * t));
    s[2 * i + 1] = static_cast<float>(level * gate * std::sin(2 * std::numbers::pi * hz * 1.5 * t));
  }
  return s;
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_ExportSoundtrack10Min(benchmark::State& state) {
  const auto mic_source = make_mic();
  const auto system = make_tone(880, 0.1, 30.0, 1.0);
  const auto music = make_tone(220, 0.2, 1.0, 1.0);
  AudioStyle style;
  for (auto _ : state) {
    auto mic = mic_source;
    dsp::apply_preset(mic.data(), mic.size(), TrackPreset::NoiseReduction, nullptr, 0);
    std::vector<float> mix(2 * kFrames);
    const auto music_volume = static_cast<float>(style.music.volume);
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = mic[i] + system[i] + music[i] * music_volume;
    auto report = audio::normalize_loudness(mix.data(), mix.size(), style);
    if (!report) state.SkipWithError(report.error().to_string().c_str());
    audio::apply_master_volume(mix.data(), mix.size(), style);
    benchmark::DoNotOptimize(mix.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.counters["raw_mb"] = 3.0 * 2 * kFrames * sizeof(float) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportSoundtrack10Min)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AnchorLoudnessMeasure10Min(benchmark::State& state) {
  const auto music = make_tone(220, 0.2, 1.0, 1.0);
  for (auto _ : state) {
    auto m = audio::measure_loudness(music.data(), music.size());
    benchmark::DoNotOptimize(m);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnchorLoudnessMeasure10Min)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace palvoro
