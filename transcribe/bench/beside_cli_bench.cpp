// What the program hears, and what it costs, beside whisper.cpp's own
// command line (`whisper-cli`, built from the same fetched source in the
// benchmark build) with the same model (Whisper base, fetched from the model
// hub by the program's download road) on the same sound, in one run: three
// tracks the tests do not hold (espeak-ng, 150 and 185 words a minute, the
// second under hiss 50 dB below full scale), each decoded both ways:
//
//   /0  a beam of 5 and five samples on a fallback, as the program
//       decodes, beside the command line's defaults (which are the same);
//   /1  greedy (the likeliest token at each step, one sample on a fallback),
//       beside `whisper-cli -bs 1 -bo 1`;
//   /2  greedy, beside the command line asked for the word times the
//       program makes: segments one word long (`-ml 1 -sow`) and tokens
//       aligned to the sound by the model's cross-attention (`-dtw base`,
//       the heads of the default model, Whisper base; the fused attention
//       kernel stays on, as in the program, with the benchmark build's
//       whisper.cpp).
//
// Both sides keep whisper.cpp's context from window to window and use the
// same number of threads (the program's own, `-t` for the command line).
// Counters: the word error rates (wer_pct, cli_wer_pct), the processor
// time of the program's pass and of the command line's process (cpu_s,
// cli_cpu_s, user and system time) and their ratio (cpu_ratio). The
// program's pass includes what it does beyond the command line: the word
// alignment, the words' placement on the sound, the sound's preparation.
// Both read the sound as 16-bit samples (the command line reads a WAV file).
//
// The command line decodes with timestamps, as by default (its text file
// holds none either way): asked not to print them (`-nt`) it also decodes
// without them, a different and cheaper decoding than the program's.
//
// The program hears the sound with long pauses shortened (heard_sound.h)
// and keeps windows alignable (no timestamp under 0.16 s once a window has
// text). Switched off one at a time on these tracks, only the first moved
// the words: the quiet before the first words was cut from 0.5 s to 0.4 s,
// every window then lay 0.1 s further into the speech, and the museum
// track's first sentence was heard "sailors' lawn and 300 years ago" in
// place of "sailors more than 300 years ago" (12.8 % of the words heard
// wrong, 8.1 % from the whole sound). A quiet before the first words is now
// heard whole up to 0.8 s.
//
// The search decodes with the fused attention kernel, as the command line
// does; the word alignment reads its weights in a pass of its own
// (transcribe/cmake/whisper.cmake). With the plain kernel, which the
// alignment once needed throughout, the beam picked other words now and
// then: garden 14.4 % against 13.5 %, support call 7.6 % against 6.8 %.
//
// Run under `taskset -c 0,1`, with OMP_WAIT_POLICY=PASSIVE and
// OMP_THREAD_LIMIT=2 to measure the program's pass as the program runs it
// (base/src/thread_teams.h); the command line is started with the same
// environment. With PALVORO_BENCH_TEXTS set, what was said and what both
// heard go to standard error.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "transcribe/src/lib/transcription.h"
#include "transcribe/testing/real_model.h"
#include "transcribe/testing/spoken.h"

extern char** environ;

namespace palvoro::transcribe {
namespace {

using testing::SpokenLine;

struct Track {
  const char* name;
  int words_per_minute;
  const char* voice;
  double hiss_db;  // below full scale; 0 for none
  std::vector<const char*> sentences;
};

// Texts written for this comparison alone: no test or probe holds them.
std::vector<Track> tracks() {
  return {
      {"garden, 150 wpm", 150, "en-us", 0,
       {"Every spring the neighbours meet in the small garden behind the library to plant beans, onions and a "
        "row of sunflowers along the fence.",
        "The oldest of them, a retired teacher, keeps a notebook of what grew well and what the snails ate, and "
        "reads from it before anyone picks up a spade.",
        "Last year the tomatoes failed because the summer was cold, so this time they will be grown in pots by "
        "the south wall, where the bricks stay warm at night.",
        "The children water the beds after school, and on Saturdays everyone brings something to eat and stays "
        "until the light goes."}},
      {"support call, 185 wpm, hiss", 185, "en+m3", 50,
       {"Thanks for calling, my name is Daniel and I will help you move your account to the new server before "
        "the old one is switched off at the end of the month.",
        "First open the settings page, choose the tab called storage, and press the button that copies your "
        "files; it may take a few minutes if you keep many photos.",
        "While that runs, check that your phone has the latest version of the app, because older versions "
        "cannot sign in to the new server at all.",
        "When the copy is finished you will get an email with a short code, and once you type it in, the move is "
        "complete and you can delete the old folders."}},
      {"museum, 150 wpm", 150, "en+f3", 0,
       {"The museum opens a new hall next week with maps of the coast drawn by sailors more than three hundred "
        "years ago.",
        "Some of the maps show islands that were never there, and the guides like to ask visitors which ones "
        "they think are real.",
        "The largest map covers a whole wall and took two restorers almost a year to clean, one small square at "
        "a time.",
        "Tickets are free for students on Thursdays, and the cafe on the top floor looks out over the harbour."}},
  };
}

struct Prepared {
  std::vector<float> samples;  // as read back from the WAV file
  std::string text;
  std::filesystem::path wav;
};

// A folder for the sound files, removed when the program ends.
struct Folder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("palvoro-beside-cli-" + std::to_string(::getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

void write_wav16(const std::filesystem::path& path, const std::vector<std::int16_t>& pcm) {
  auto u32 = [](std::ofstream& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [](std::ofstream& o, std::uint16_t v) {
    o.put(static_cast<char>(v & 0xFF));
    o.put(static_cast<char>(v >> 8));
  };
  std::ofstream o(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  o.write("RIFF", 4);
  u32(o, 36 + bytes);
  o.write("WAVEfmt ", 8);
  u32(o, 16);
  u16(o, 1);
  u16(o, 1);
  u32(o, kSampleRate);
  u32(o, kSampleRate * 2);
  u16(o, 2);
  u16(o, 16);
  o.write("data", 4);
  u32(o, bytes);
  for (std::int16_t v : pcm) u16(o, static_cast<std::uint16_t>(v));
}

const Prepared* prepared(benchmark::State& state, std::size_t index) {
  static std::vector<std::optional<Prepared>> cache(tracks().size());
  if (index >= cache.size()) return nullptr;
  if (cache[index]) return &*cache[index];
  const Track t = tracks()[index];
  std::string text;
  for (const char* s : t.sentences) text += (text.empty() ? "" : " ") + std::string(s);
  auto spoken = testing::speak({SpokenLine{t.voice, text, 0, t.words_per_minute}}, 500);
  if (!spoken) {
    state.SkipWithError(("speaking: " + spoken.error().to_string()).c_str());
    return nullptr;
  }
  std::mt19937 rng(11);
  std::normal_distribution<float> hiss(0.0f, t.hiss_db > 0 ? static_cast<float>(std::pow(10.0, -t.hiss_db / 20)) : 0);
  std::vector<std::int16_t> pcm(spoken->samples.size());
  Prepared p;
  p.samples.resize(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const float v = std::clamp(spoken->samples[i] + (t.hiss_db > 0 ? hiss(rng) : 0.0f), -1.0f, 1.0f);
    pcm[i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    p.samples[i] = static_cast<float>(pcm[i]) / 32768.0f;  // as whisper.cpp's command line reads it
  }
  p.text = spoken->text;
  p.wav = folder().path / ("track" + std::to_string(index) + ".wav");
  write_wav16(p.wav, pcm);
  cache[index] = std::move(p);
  return &*cache[index];
}

double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct CliResult {
  std::string text;
  double cpu_s = 0;
  std::string error;
};

// One run of the command line over the track's sound; its processor time
// is the child's own.
CliResult run_cli(const std::filesystem::path& model, const Prepared& track, int decoding, int threads) {
  const std::filesystem::path out =
      track.wav.parent_path() / (track.wav.stem().string() + "-" + std::to_string(decoding));
  std::vector<std::string> args = {PALVORO_WHISPER_CLI, "-m", model.string(), "-f", track.wav.string(), "-l", "en",
                                   "-t", std::to_string(threads), "-np", "-otxt", "-of", out.string()};
  if (decoding > 0) args.insert(args.end(), {"-bs", "1", "-bo", "1"});
  if (decoding == 2) args.insert(args.end(), {"-ml", "1", "-sow", "-dtw", "base"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  CliResult r;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    r.error = std::string("starting ") + argv[0] + ": " + std::strerror(rc);
    return r;
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r.error = "whisper-cli failed";
    return r;
  }
  r.cpu_s = cpu_seconds(usage);
  std::ifstream in(out.string() + ".txt");
  std::stringstream ss;
  ss << in.rdbuf();
  r.text = ss.str();
  return r;
}

// Arg 0: the track; arg 1: 0 a beam of 5, 1 greedy, 2 greedy beside the
// command line making word times.
void BM_BesideWhisperCli(benchmark::State& state) {
  static const auto model = testing::default_model();
  if (!model) {
    state.SkipWithError(("the default model: " + model.error().to_string()).c_str());
    return;
  }
  const Prepared* track = prepared(state, static_cast<std::size_t>(state.range(0)));
  if (!track) return;
  const bool greedy = state.range(1) != 0;
  const Decoding decoding = greedy ? Decoding{1, 1} : Decoding{5, 5};
  TranscribeOptions options;
  options.language = "en";
  double wer = 0, cli_wer = 0, cpu = 0, cli_cpu = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    auto heard = run_whisper(*model, track->samples, options, {}, decoding);
    const auto took = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_SELF, &after);
    if (!heard) {
      state.SkipWithError(heard.error().to_string().c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    cpu = cpu_seconds(after) - cpu_seconds(before);
    wer = testing::word_error_rate(track->text, testing::joined(heard->words));
    const CliResult cli = run_cli(*model, *track, static_cast<int>(state.range(1)), whisper_threads());
    if (!cli.error.empty()) {
      state.SkipWithError(cli.error.c_str());
      return;
    }
    cli_cpu = cli.cpu_s;
    cli_wer = testing::word_error_rate(track->text, cli.text);
    if (std::getenv("PALVORO_BENCH_TEXTS")) {
      std::fprintf(stderr, "said:    %s\nheard:   %s\ncli:     %s\n", track->text.c_str(),
                   testing::joined(heard->words).c_str(), cli.text.c_str());
    }
  }
  state.SetLabel(tracks()[static_cast<std::size_t>(state.range(0))].name);
  state.counters["wer_pct"] = wer * 100;
  state.counters["cli_wer_pct"] = cli_wer * 100;
  state.counters["cpu_s"] = cpu;
  state.counters["cli_cpu_s"] = cli_cpu;
  state.counters["cpu_ratio"] = cli_cpu > 0 ? cpu / cli_cpu : 0;
  state.counters["threads"] = whisper_threads();
}
BENCHMARK(BM_BesideWhisperCli)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace palvoro::transcribe
