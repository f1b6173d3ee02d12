// The program's start-up and idle cost, judged from outside on a private X
// display: the time from starting the process to its first presented frame
// (the first damage on one of its windows), and the processor time it uses
// over 10 seconds doing nothing. Each is measured against a small program on
// the same kit and window doing the least (bench/programs/kit_gallery.cpp),
// in the same run.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bench/program_runs.h"
#include "platform/testing/accessibility_bus.h"
#include "recorder/src/recorder.h"
#include "recorder/src/recover.h"

namespace {

using namespace palvoro;
using namespace palvoro::bench;

// A recording whose recorder was killed mid-take, made once and copied into
// each start's folder.
const fs::path& interrupted_recording() {
  static const fs::path folder = [] {
    const fs::path f = scratch() / "interrupted" / "Recording";
    const pid_t child = ::fork();
    if (child == 0) {
      RecorderConfig config;
      config.output_dir = f;
      config.fps = 10;
      config.capture_microphone = false;
      config.capture_system_audio = false;
      auto handle = recorder::start(config, true, false);
      if (!handle) ::_exit(2);
      for (;;) ::pause();
    }
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (recover::count_segments(f / "session-0") < 3 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return f;
  }();
  return folder;
}

// A finished recording of a few seconds, made once; the idle editor opens it.
const fs::path& finished_recording() {
  static const fs::path folder = [] {
    const fs::path f = scratch() / "finished" / "Recording";
    const pid_t child = ::fork();
    if (child == 0) {
      RecorderConfig config;
      config.output_dir = f;
      config.fps = 10;
      config.capture_microphone = false;
      config.capture_system_audio = false;
      auto handle = recorder::start(config, true, false);
      if (!handle) ::_exit(2);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      ::_exit(std::move(*handle).finish() ? 0 : 3);
    }
    ::waitpid(child, nullptr, 0);
    return f;
  }();
  return folder;
}

enum class Program { Gallery, Palvoro, PalvoroRecovering, PalvoroWelcome, PalvoroEditor };

// PALVORO_BENCH_PROGRAM starts another build of the program in its place
// (an earlier one, to set beside this one against the same anchor).
std::vector<std::string> argv_of(Program p) {
  if (p == Program::Gallery) return {PALVORO_KIT_GALLERY};
  if (const char* other = std::getenv("PALVORO_BENCH_PROGRAM"); other && *other) return {other};
  return {PALVORO_PROGRAM};
}

// One start's time to its first presented frame, in seconds, in a fresh data
// folder `tag` (holding the interrupted recording for PalvoroRecovering);
// nothing, with `why` set, when it showed none.
std::optional<double> one_start(Program program, const std::string& tag, std::string& why) {
  const fs::path home = scratch() / tag;
  write_onboarded(home, home / "Videos");
  if (program == Program::PalvoroRecovering)
    fs::copy(interrupted_recording(), home / "Videos" / "Recording", fs::copy_options::recursive);
  FirstFrameWatch watch;
  if (!watch.ok()) {
    why = "the display has no damage extension";
    return std::nullopt;
  }
  const auto started = Clock::now();
  Child child(argv_of(program), fresh_env(home));
  auto shown = watch.wait(std::chrono::seconds(60));
  if (!shown) {
    why = "no frame within 60 s";
    return std::nullopt;
  }
  return std::chrono::duration<double>(*shown - started).count();
}

void start_up(benchmark::State& state, Program program) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    std::string why;
    const auto took = one_start(program, "start-" + std::to_string(int(program)) + "-" + std::to_string(run++), why);
    if (!took) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime(*took);
  }
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The program and its anchor started in turn, five of each, so that both
// meet the same load: `palvoro_ms` and `gallery_ms` are the medians of their
// starts, `ratio` theirs (goal: 1.5 at most). An iteration's time is the
// program's start.
void BM_StartUp_PalvoroBesideKitGallery(benchmark::State& state) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  std::vector<double> palvoro, gallery;
  int run = 0;
  for (auto _ : state) {
    std::string why;
    const auto g = one_start(Program::Gallery, "pair-gallery-" + std::to_string(run), why);
    const auto p = one_start(Program::Palvoro, "pair-palvoro-" + std::to_string(run), why);
    ++run;
    if (!g || !p) {
      state.SkipWithError(why.c_str());
      return;
    }
    gallery.push_back(*g * 1000);
    palvoro.push_back(*p * 1000);
    state.SetIterationTime(*p);
  }
  state.counters["palvoro_ms"] = median_of(palvoro);
  state.counters["gallery_ms"] = median_of(gallery);
  state.counters["ratio"] = median_of(gallery) > 0 ? median_of(palvoro) / median_of(gallery) : 0;
  state.counters["loadavg"] = load_average();
}

// `reader`: a screen reader listens on the accessibility bus meanwhile,
// registered for its events before the program starts, as one is on a
// desktop where it runs.
void idle(benchmark::State& state, Program program, bool hidden, bool reader = false) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  const char* bus = std::getenv("AT_SPI_BUS_ADDRESS");
  if (reader && (!bus || !*bus)) {
    state.SkipWithError("no accessibility bus (AT_SPI_BUS_ADDRESS)");
    return;
  }
  std::optional<platform::testing::EventRegistration> listening;
  if (reader) {
    listening.emplace(std::vector<std::string>{"object:", "focus:", "window:"});
    if (!listening->ok()) {
      state.SkipWithError("the accessibility registry did not take the reader's events");
      return;
    }
  }
  int run = 0;
  for (auto _ : state) {
    const fs::path home = scratch() / ("idle-" + std::to_string(int(program)) + std::to_string(hidden) + "-" +
                                       std::to_string(run++));
    // The first-run guide shows while the settings are not written yet.
    if (program != Program::PalvoroWelcome) write_onboarded(home, home / "Videos");
    std::vector<std::string> argv = argv_of(program);
    if (hidden) argv.push_back("--background");
    if (program == Program::PalvoroEditor) argv.push_back(finished_recording().string());
    FirstFrameWatch watch;
    auto env = fresh_env(home);
    if (reader) env["AT_SPI_BUS_ADDRESS"] = bus;
    Child child(argv, env);
    if (!hidden && !watch.wait(std::chrono::seconds(60))) {
      state.SkipWithError("no frame within 60 s");
      return;
    }
    // A hidden start shows nothing to wait for: it is given the time a
    // shown one takes to settle.
    std::this_thread::sleep_for(std::chrono::seconds(hidden || program == Program::PalvoroEditor ? 4 : 2));
    const double before = cpu_ms(child.pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = cpu_ms(child.pid()) - before;
    state.SetIterationTime(used / 1000.0);
    state.counters["cpu_ms_per_10s"] = used;
    state.counters["loadavg"] = load_average();
  }
}

void BM_StartUp_KitGallery(benchmark::State& s) { start_up(s, Program::Gallery); }
void BM_StartUp_Palvoro(benchmark::State& s) { start_up(s, Program::Palvoro); }
void BM_StartUp_PalvoroWithARecordingToRecover(benchmark::State& s) { start_up(s, Program::PalvoroRecovering); }
void BM_Idle10s_KitGallery(benchmark::State& s) { idle(s, Program::Gallery, false); }
void BM_Idle10s_PalvoroProjects(benchmark::State& s) { idle(s, Program::Palvoro, false); }
void BM_Idle10s_PalvoroHidden(benchmark::State& s) { idle(s, Program::Palvoro, true); }
// The first-run guide's animated welcome page, and the editor at rest on a
// recording.
void BM_Idle10s_PalvoroWelcome(benchmark::State& s) { idle(s, Program::PalvoroWelcome, false); }
void BM_Idle10s_PalvoroEditor(benchmark::State& s) { idle(s, Program::PalvoroEditor, false); }
// The same screens while a screen reader listens.
void BM_Idle10s_PalvoroProjectsReaderListening(benchmark::State& s) { idle(s, Program::Palvoro, false, true); }
void BM_Idle10s_PalvoroEditorReaderListening(benchmark::State& s) { idle(s, Program::PalvoroEditor, false, true); }

BENCHMARK(BM_StartUp_KitGallery)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_Palvoro)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_PalvoroBesideKitGallery)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_PalvoroWithARecordingToRecover)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_KitGallery)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroProjects)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroHidden)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroWelcome)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroEditor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroProjectsReaderListening)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroEditorReaderListening)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
