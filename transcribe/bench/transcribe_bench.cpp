// Transcribing 60 s of spoken English (espeak-ng, two voices, with pauses)
// with the default model (Whisper base, fetched from the model hub by the
// program's download road into the tests' model folder of the build tree),
// beside two figures of whisper.cpp's own for the same model in the same
// run: its encoder alone on one 30 s window, as whisper.cpp's bench program
// measures it, and a plain whisper_full pass over the same sound with its
// default parameters. Run under `taskset -c 0,1` for two threads; the CPU
// column is the process's processor time, so CPU / 60 s is processor time
// against real time.
//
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
#include "transcribe/src/lib/engine.h"
#include "transcribe/src/lib/model_download.h"
#include "transcribe/testing/real_model.h"
#include "transcribe/testing/spoken.h"
#include "transcribe/testing/stand_in_model.h"

#include <whisper.h>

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

// The default engine's model, made ready once (a download and conversion on
// the first run of a build folder).
const std::filesystem::path* default_model(benchmark::State& state) {
  static const auto model = [] {
    const Engine engine = Engine::default_engine();
    ModelSource source;
    source.name = std::string(engine.model()->name);
    source.file_name = engine.model_file_name();
    source.size = engine.model()->size;
    source.sha256 = std::string(engine.model()->sha256);
    source.url = model_url(engine);
    source.converted_from = converted_model_url(engine);
    return ensure_model_file(source, testing::model_cache_dir(), true, CancelFlag(), {});
  }();
  if (!model) {
    state.SkipWithError(("the default model: " + model.error().to_string()).c_str());
    return nullptr;
  }
  return &*model;
}

// One minute of speech: sentences in two voices with pauses, repeated.
const std::vector<float>& spoken_minute() {
  static const std::vector<float> samples = [] {
    std::vector<testing::SpokenLine> lines;
    const char* said[] = {
        "Click the green button to save your work.",
        "Then open the settings and choose a new colour for the background.",
        "Let me show you how the export works, step by step.",
        "First we record the screen, then we add captions and music.",
    };
    for (int i = 0; i < 16; ++i) lines.push_back({i % 2 ? "en+f3" : "en-us", said[i % 4], 700});
    auto spoken = testing::speak(lines);
    std::vector<float> out = spoken ? spoken->samples : std::vector<float>{};
    out.resize(kSeconds * kSampleRate, 0.0f);
    return out;
  }();
  return samples;
}

void BM_DefaultModel60s(benchmark::State& state) {
  const auto* model = default_model(state);
  if (!model) return;
  const auto& samples = spoken_minute();
  TranscribeOptions options;
  options.language = "en";
  std::size_t words = 0;
  for (auto _ : state) {
    auto r = run_whisper(*model, samples, options);
    if (!r) {
      state.SkipWithError(r.error().to_string().c_str());
      return;
    }
    words = r->words.size();
  }
  state.counters["threads"] = whisper_threads();
  state.counters["words"] = static_cast<double>(words);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_DefaultModel60s)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

whisper_context* load_plain(const std::filesystem::path& model) {
  if (!load_whisper_kernels()) return nullptr;
  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = false;
  return whisper_init_from_file_with_params(model.c_str(), cp);
}

// whisper.cpp's own figure: a plain pass over the same minute with its
// default parameters (no word segments, no token times) and our threads.
void BM_WhisperCppFull60s(benchmark::State& state) {
  const auto* model = default_model(state);
  if (!model) return;
  const auto& samples = spoken_minute();
  whisper_context* ctx = load_plain(*model);
  if (!ctx) {
    state.SkipWithError("whisper.cpp could not load the model");
    return;
  }
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  p.n_threads = whisper_threads();
  p.language = "en";
  p.print_progress = false;
  p.print_realtime = false;
  p.print_timestamps = false;
  for (auto _ : state) {
    if (whisper_full(ctx, p, samples.data(), static_cast<int>(samples.size())) != 0) {
      state.SkipWithError("whisper_full failed");
      break;
    }
  }
  state.counters["threads"] = p.n_threads;
  whisper_free(ctx);
}
BENCHMARK(BM_WhisperCppFull60s)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

// whisper.cpp's bench program's measure: the encoder over one 30 s window
// of silence-free input, with our threads.
void BM_WhisperCppBenchEncoder(benchmark::State& state) {
  const auto* model = default_model(state);
  if (!model) return;
  whisper_context* ctx = load_plain(*model);
  if (!ctx) {
    state.SkipWithError("whisper.cpp could not load the model");
    return;
  }
  const int threads = whisper_threads();
  const int n_mels = whisper_model_n_mels(ctx);
  if (whisper_set_mel(ctx, nullptr, 0, n_mels) != 0) {
    state.SkipWithError("whisper_set_mel failed");
    whisper_free(ctx);
    return;
  }
  for (auto _ : state) {
    if (whisper_encode(ctx, 0, threads) != 0) {
      state.SkipWithError("whisper_encode failed");
      break;
    }
  }
  state.counters["threads"] = threads;
  whisper_free(ctx);
}
BENCHMARK(BM_WhisperCppBenchEncoder)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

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
