// The soundtrack of a 10-minute project, made the way an export makes it: the
// microphone through the noise-reduction clean-up preset, system sound,
// loudness normalisation, then the music bed (a built-in song, decoded,
// looped and ducked under the voice; prepared while the voice is made) and
// click sounds, and the master volume.
// The anchor is one bare single-meter loudness measurement (EBU R128 with
// true peak, libebur128 alone) of a buffer of the same length, in the same run.
// Counters: x_realtime (seconds of sound per second of work) and, for the
// whole process, peak_rss_mb against raw_mb (the stereo float samples of the
// tracks held at once).

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <ebur128.h>

#include "base/src/dirs.h"
#include "base/testing/testing.h"
#include "compositor/src/audio/dsp.h"
#include "compositor/src/audio/loudness.h"
#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/src/audio/music_library.h"
#include "compositor/src/audio/sound_buffer.h"
#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/style/audio.h"
#include "project/src/document.h"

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

// A 10-minute scene with a click every two seconds and a built-in song as
// its music.
Scene project_scene(const std::filesystem::path& song) {
  LoadedRecording rec;
  rec.duration_s = kSeconds;
  rec.video_width = rec.input_width = 1920;
  rec.video_height = rec.input_height = 1080;
  Project p;
  p.slices = {Slice::source(0, kSeconds * 1000.0)};
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  Style style;
  style.audio.clicks.enabled = true;
  style.audio.music.path = song;
  Scene sc = Scene::from_project(in, style);
  sc.pointer = PointerTrack{};
  for (std::size_t i = 1; i < kSeconds / 2; ++i) {
    const double t = 2.0 * static_cast<double>(i);
    sc.pointer.presses.push_back({t, 100.0 + static_cast<double>(i % 17) * 100, 500});
    sc.pointer.releases.push_back(t + 0.08);
  }
  return sc;
}

void BM_ExportSoundtrack10Min(benchmark::State& state) {
  test::TempDir data("palvoro-bench");
  test::ScopedEnv appdata("APPDATA", data.path().string());
  const auto song = music::builtin_song("deep-work")->install();
  if (!song) {
    state.SkipWithError(song.error().to_string().c_str());
    return;
  }
  const Scene scene = project_scene(*song);
  const auto mic_source = make_mic();
  const auto system = make_tone(880, 0.1, 30.0, 1.0);
  const AudioStyle& style = scene.style.audio;
  double chain_s = 0, normalize_s = 0, layers_s = 0;
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto early = audio::EarlyMusic::start(scene);
    std::vector<float> mic = mic_source;
    dsp::apply_preset(mic.data(), mic.size(), TrackPreset::NoiseReduction, nullptr, 0);
    std::vector<float> mix = audio::sound_buffer(2 * kFrames);
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = mic[i] + system[i];
    const auto t1 = Clock::now();
    auto report = audio::normalize_loudness(mix.data(), mix.size(), style);
    if (!report) state.SkipWithError(report.error().to_string().c_str());
    const auto t2 = Clock::now();
    auto layers = audio::add_music_and_clicks(scene, mix.data(), mix.size(), 0, {}, &early);
    if (!layers) state.SkipWithError(layers.error().to_string().c_str());
    audio::apply_master_volume(mix.data(), mix.size(), style);
    const auto t3 = Clock::now();
    chain_s += seconds(t0, t1);
    normalize_s += seconds(t1, t2);
    layers_s += seconds(t2, t3);
    benchmark::DoNotOptimize(mix.data());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds) * n, benchmark::Counter::kIsRate);
  state.counters["chain_s"] = chain_s / n;
  state.counters["normalize_s"] = normalize_s / n;
  state.counters["music_clicks_master_s"] = layers_s / n;
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.counters["raw_mb"] = 3.0 * 2 * kFrames * sizeof(float) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportSoundtrack10Min)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One meter over the whole buffer, as libebur128 measures alone.
void BM_AnchorLoudnessMeasure10Min(benchmark::State& state) {
  const auto music = make_tone(220, 0.2, 1.0, 1.0);
  for (auto _ : state) {
    ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    for (std::size_t at = 0; at < kFrames; at += 1 << 16) {
      ebur128_add_frames_float(st, music.data() + 2 * at, std::min<std::size_t>(1 << 16, kFrames - at));
    }
    double lufs = 0, tp = 0;
    ebur128_loudness_global(st, &lufs);
    ebur128_true_peak(st, 0, &tp);
    benchmark::DoNotOptimize(lufs);
    benchmark::DoNotOptimize(tp);
    ebur128_destroy(&st);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnchorLoudnessMeasure10Min)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One meter, integrated loudness alone: what the K-weighting costs without
// the true-peak oversampling.
void BM_LoudnessOnlyMeasure10Min(benchmark::State& state) {
  const auto music = make_tone(220, 0.2, 1.0, 1.0);
  for (auto _ : state) {
    ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_I);
    for (std::size_t at = 0; at < kFrames; at += 1 << 16) {
      ebur128_add_frames_float(st, music.data() + 2 * at, std::min<std::size_t>(1 << 16, kFrames - at));
    }
    double lufs = 0;
    ebur128_loudness_global(st, &lufs);
    benchmark::DoNotOptimize(lufs);
    ebur128_destroy(&st);
  }
}
BENCHMARK(BM_LoudnessOnlyMeasure10Min)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace palvoro
