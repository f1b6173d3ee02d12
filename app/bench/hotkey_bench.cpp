// From the stop shortcut to a recording on disk: the running program, on a
// private X server with a window manager, is sent the shortcut through XTest
// (countdown off, the screen alone) and the time runs until the recording's
// "metadata.json" lists its session. The anchor starts the recorder directly
// with the same configuration and waits for the same file. Each iteration
// ends the take (the program makes its project) before the next begins; the
// p50 and p95 of ten come out as counters.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/src/settings/settings.h"
#include "base/testing/output_folders.h"
#include "base/src/dirs.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/recorder.h"

extern char** environ;

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRuns = 10;

using output_folders::folders;
using output_folders::lists_session;

// Polls until `check` holds; false after the limit.
template <class F>
bool until(F check, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!check()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, (ms.size() * 95 + 99) / 100 - 1)];
  std::ifstream load("/proc/loadavg");
  double avg = 0;
  load >> avg;
  state.counters["loadavg"] = avg;
}

struct Desktop {
  std::unique_ptr<platform::testing::XvfbServer> x;
  fs::path root;
  Desktop() {
    platform::testing::XvfbOptions o;
    o.window_manager = true;
    if (auto s = platform::testing::XvfbServer::start(o)) x = std::move(*s);
    root = fs::temp_directory_path() / ("palvoro-hotkey-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
  }
  ~Desktop() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

RecorderConfig screen_only(const fs::path& folder) {
  RecorderConfig c = RecorderConfig::defaults();
  c.output_dir = folder;
  c.capture_microphone = false;
  c.capture_system_audio = false;
  c.capture_camera = false;
  return c;
}

void BM_DirectRecorderStart(benchmark::State& state) {
  Desktop d;
  if (!d.x) {
    state.SkipWithError("no private X server");
    return;
  }
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    const fs::path folder = d.root / ("direct-" + std::to_string(n++));
    const auto t0 = Clock::now();
    auto handle = recorder::start(screen_only(folder), false, false);
    if (!handle) {
      state.SkipWithError(handle.error().to_string().c_str());
      return;
    }
    handle->resume();
    const bool ok = until([&] { return lists_session(folder); }, 30s);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    (void)std::move(*handle).finish();
    if (!ok) {
      state.SkipWithError("the recorder wrote no session");
      return;
    }
    state.SetIterationTime(took / 1000);
    ms.push_back(took);
  }
  report(state, ms);
}

void BM_HotkeyToRecording(benchmark::State& state) {
  if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) {
    state.SkipWithError("Palvoro is not built");
    return;
  }
  Desktop d;
  if (!d.x) {
    state.SkipWithError("no private X server");
    return;
  }
  const fs::path data = d.root / "data" / "Palvoro";
  const fs::path videos = d.root / "Videos";
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  s.output_dir = videos;
  s.countdown = false;
  s.capture_microphone = false;
  s.capture_system_audio = false;
  s.capture_camera = false;
  // The finished take is only remembered: no editor opens between runs.
  s.after_recording = settings::AfterRecording::show_in_file_manager;
  fs::create_directories(data);
  std::ofstream(data / "settings.json") << *s.serialize();

  std::vector<std::string> env = output_folders::program_environment(d.root);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = PALVORO_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string err = (d.root / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    state.SkipWithError("could not start Palvoro");
    return;
  }
  // Ready once its window shows: the shortcuts are set up before the first
  // screen. The search is bounded by `timeout`, so a missing window ends it.
  const bool up = static_cast<bool>(
      d.x->run({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Projects$"}));
  if (!up) state.SkipWithError("Palvoro did not come up");
  // One untimed round first: a window can show a moment before the
  // program's key grab reaches the server, so the first press is repeated
  // until a take starts; it is then stopped and made into a project.
  std::size_t made = 0;
  bool warm = false;
  for (int attempt = 0; up && attempt < 5 && !warm; ++attempt) {
    (void)d.x->run({"xdotool", "key", "ctrl+alt+shift+2"});
    warm = until([&] { return output_folders::some_recording_has_session(videos); }, 3s);
  }
  if (warm) {
    (void)d.x->run({"xdotool", "key", "ctrl+alt+shift+2"});
    ++made;
    warm = until([&] { return folders(videos, true).size() >= made; }, 60s);
  }
  // The finished take shows "Ready" for half a second before the program is
  // idle again and the shortcut starts the next one.
  const auto settle = [] { std::this_thread::sleep_for(1s); };
  if (warm) settle();
  if (up && !warm) state.SkipWithError("the shortcut never started a take");
  std::vector<double> ms;
  for (auto _ : state) {
    if (!warm) break;
    const auto before = folders(videos, false);
    const auto t0 = Clock::now();
    if (!d.x->run({"xdotool", "key", "ctrl+alt+shift+2"})) {
      state.SkipWithError("xdotool failed");
      break;
    }
    fs::path folder;
    const bool ok = until([&] {
      for (const fs::path& f : folders(videos, false))
        if (std::find(before.begin(), before.end(), f) == before.end() && lists_session(f)) {
          folder = f;
          return true;
        }
      return false;
    }, 30s);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!ok) {
      std::fprintf(stderr, "%s\n", output_folders::slurp(err).c_str());
      state.SkipWithError("no recording appeared");
      break;
    }
    state.SetIterationTime(took / 1000);
    ms.push_back(took);
    // Stop, and wait for the project before the next run.
    (void)d.x->run({"xdotool", "key", "ctrl+alt+shift+2"});
    ++made;
    if (!until([&] { return folders(videos, true).size() >= made; }, 60s)) {
      state.SkipWithError("the take did not become a project");
      break;
    }
    settle();
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  report(state, ms);
}

BENCHMARK(BM_DirectRecorderStart)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotkeyToRecording)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
