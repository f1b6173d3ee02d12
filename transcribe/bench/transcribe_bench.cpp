// Transcribing 60 s of speech-like sound with the stand-in model the tests
// use (the smallest architecture scaled down; real models are larger and
// slower), with the pass's own thread count. Counters: x_realtime (seconds of
// sound per second of work) and the process's peak_rss_mb. The second case
// is the reduction of a recording's 48 kHz stereo sound to the 16 kHz mono
// buffer that is transcribed.

#include <sys/resource.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "transcribe/src/lib/recording.h"
#include "transcribe/src/lib/transcription.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::transcribe {
namespace {

constexpr std::size_t kSeconds = 60;

// Syllables of a voiced tone over hiss, with pauses between phrases.
std::vector<float> speech_like(std::size_t rate) {
  std::vector<float> s(kSeconds * rate);
  std::mt19937 rng(1);
  std::normal_distribution<float> hiss(0.0f, 0.003f);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(rate);
    const double talk = std::fmod(t, 7.0) < 5.0 ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * 4 * t) : 0.0;
    s[i] = static_cast<float>(0.2 * talk * std::sin(2 * std::numbers::pi * 170 * t)) + hiss(rng);
  }
  return s;
}

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_Transcribe60s(benchmark::State& state) {
  const auto& model = testing::shared_stand_in_model();
  const auto samples = speech_like(kSampleRate);
  std::size_t words = 0;
  for (auto _ : state) {
    auto r = run_whisper(model, samples, TranscribeOptions::defaults());
    if (!r) {
      state.SkipWithError(r.error().to_string().c_str());
      return;
    }
    words = r->words.size();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = whisper_threads();
  state.counters["words"] = static_cast<double>(words);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_Transcribe60s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SpeechSamples60s(benchmark::State& state) {
  const auto mono = speech_like(48000);
  TrackKindSound mic{AudioKind::Microphone, {}};
  mic.samples.resize(2 * mono.size());
  for (std::size_t i = 0; i < mono.size(); ++i) mic.samples[2 * i] = mic.samples[2 * i + 1] = mono[i];
  const std::vector<TrackKindSound> sources = {std::move(mic)};
  for (auto _ : state) benchmark::DoNotOptimize(speech_samples(sources));
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpeechSamples60s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro::transcribe
