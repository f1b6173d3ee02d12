// Transcribing 60 s of spoken English (espeak-ng, two voices, with pauses)
// with the default model (Whisper base, fetched from the model hub by the
// program's download road into the tests' model folder of the build tree),
// beside figures for the same model on the same sound in the same run:
// the pass as it was before word times came from the model's alignment
// (flash attention, token times from the timestamp tokens, no alignment
// pass), a plain whisper_full pass with whisper.cpp's default parameters,
// and its encoder alone on one 30 s window, as whisper.cpp's bench program
// measures it. Run under `taskset -c 0,1` for two threads; the CPU column is
// the process's processor time, so CPU / 60 s is processor time against
// real time, and the pass's CPU over the earlier pass's is the cost of the
// alignment. Both run on the minute cut off in mid-sentence (/0) and on the
// minute followed by two seconds of quiet, as a recording ends (/1): sound
// that runs up to the end gets a second of silence after it, and so a last
// window of its own.
//
// Transcribing 60 s of speech-like sound with the stand-in model the tests
// use (the smallest architecture scaled down; real models are larger and
// slower), with the pass's own thread count. Counters: x_realtime (seconds of
// sound per second of work) and the process's peak_rss_mb. Then placing the
// words of a minute on its sound, and the reduction of a recording's 48 kHz
// stereo sound to the 16 kHz mono buffer that is transcribed.
//
// This program links the speech engine, and its OpenMP library, at its
// start, so the engine's team takes the environment's settings; the program
// loads that library itself with its threads waiting asleep at the usable
// cores (base/src/thread_teams.h): OMP_WAIT_POLICY=PASSIVE and
// OMP_THREAD_LIMIT=<usable cores> measure as it runs. Measured 2027-01-03
// beside `stress-ng --cpu 4` on a shared 15-core machine (load average
// 27-29), BM_DefaultModel60s/0: 27.1 s and 62.6 CPU-s a pass with neither
// set, 8.1 s and 9.6 CPU-s with both (limit 15). The stand-in model's many
// small steps go the other way in time (0.43 s a pass spinning, 0.92 s
// asleep, the same processor time).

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
#include "transcribe/src/lib/words.h"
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
    auto r = run_whisper(model, samples, TranscribeOptions{});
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
  static const auto model = testing::default_model();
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

// The same minute followed by two seconds of quiet, as a recording ends.
const std::vector<float>& spoken_minute_then_quiet() {
  static const std::vector<float> samples = [] {
    std::vector<float> out = spoken_minute();
    out.resize(out.size() + 2 * kSampleRate, 0.0f);
    return out;
  }();
  return samples;
}

// Arg 0: the minute cut off in mid-sentence; arg 1: ending quietly.
const std::vector<float>& bench_speech(benchmark::State& state) {
  return state.range(0) ? spoken_minute_then_quiet() : spoken_minute();
}

void BM_DefaultModel60s(benchmark::State& state) {
  const auto* model = default_model(state);
  if (!model) return;
  const auto& samples = bench_speech(state);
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
BENCHMARK(BM_DefaultModel60s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

// The pass as it was before the alignment: flash attention, no alignment
// heads, word segments timed by the timestamp tokens alone.
void BM_UnalignedPass60s(benchmark::State& state) {
  const auto* model = default_model(state);
  if (!model) return;
  const auto& samples = bench_speech(state);
  if (!load_whisper_kernels()) {
    state.SkipWithError("no processor modules");
    return;
  }
  silence_whisper_logs();
  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = true;
  cp.flash_attn = true;
  cp.dtw_token_timestamps = false;
  std::size_t words = 0;
  for (auto _ : state) {
    whisper_context* ctx = whisper_init_from_file_with_params_no_state(model->c_str(), cp);
    whisper_state* st = ctx ? whisper_init_state(ctx) : nullptr;
    if (!st) {
      state.SkipWithError("whisper.cpp could not load the model");
      if (ctx) whisper_free(ctx);
      return;
    }
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.greedy.best_of = 1;
    p.language = "en";
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.token_timestamps = true;
    p.max_len = 1;
    p.split_on_word = true;
    p.n_threads = whisper_threads();
    p.no_context = true;
    if (whisper_full_with_state(ctx, st, p, samples.data(), static_cast<int>(samples.size())) != 0) {
      state.SkipWithError("whisper_full failed");
    }
    std::vector<WhisperSegment> segments;
    const int n = whisper_full_n_segments_from_state(st);
    for (int i = 0; i < n; ++i) {
      segments.push_back({whisper_full_get_segment_text_from_state(st, i),
                          static_cast<double>(whisper_full_get_segment_t0_from_state(st, i)) * 10.0,
                          static_cast<double>(whisper_full_get_segment_t1_from_state(st, i)) * 10.0, 1.0f, {}, {}});
    }
    words = segments_to_words(segments).size();
    whisper_free_state(st);
    whisper_free(ctx);
  }
  state.counters["threads"] = whisper_threads();
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_UnalignedPass60s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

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

// Placing a minute's words on its sound: 150 words over one minute of
// speech-like sound.
void BM_PlaceWords60s(benchmark::State& state) {
  const auto samples = speech_like(kSampleRate);
  std::vector<Word> words(150);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i].start_ms = 400.0 * static_cast<double>(i);
    words[i].end_ms = words[i].start_ms + 350;
  }
  for (auto _ : state) {
    auto w = words;
    place_words_on_sound(w, samples);
    benchmark::DoNotOptimize(w);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlaceWords60s)->Unit(benchmark::kMillisecond)->UseRealTime();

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
