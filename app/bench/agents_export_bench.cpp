// The window while agents edit during an export, judged from outside on a
// private desktop: the program exports a 1080p video of a 10-second project
// for one agent while N others (0, 1, 5, 20) each add a slide every 1.5 s,
// and the window manager's ping measures how long the window's loop is held
// up. The longest wait is reported beside the same export with no editing
// agent, measured in the same run, and their ratio.
//
// Measured on 5 pinned cores of a shared 15-core machine, three pairs, the
// build before beside the build after: 5 agents 280, 138, 299 ms before
// (median 280), 49, 51, 50 ms after (median 50); 20 agents 345, 406, 649 ms
// before (median 406), 55, 50, 64 ms after (median 55); the export alone
// 12–26 ms either way. Before, the window waited for the preview's draw in
// progress to hand the player each edit (up to 340 ms while the export
// shared the cores) and wrote the settings file at every save of the
// project.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/src/wire/messages.h"
#include "app/src/settings/settings.h"
#include "app/tests/support/mcp_process.h"
#include "base/testing/output_folders.h"
#include "app/tests/support/window_ping.h"
#include "base/testing/testing.h"
#include "compositor/testing/scene_recording.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/document.h"

namespace {

namespace fs = std::filesystem;
using namespace palvoro;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using mcp_process::Mcp;

std::string token(int n) {
  char digits[65];
  std::snprintf(digits, sizeof digits, "%064x", n + 1);
  return digits;
}

struct Run {
  std::chrono::milliseconds longest{0};
  double export_seconds = 0;
  int edits = 0;
  bool ok = false;
};

// One export with `editors` agents editing beside it, on a desktop and in
// folders of its own.
Run export_with_editors(int editors, std::chrono::milliseconds pause = 1500ms) {
  Run out;
  palvoro::test::TempDir dir;
  platform::testing::XvfbOptions o;
  o.window_manager = true;
  auto x = platform::testing::XvfbServer::start(o);
  if (!x) return out;
  const fs::path root = dir.path();
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  fs::create_directories(root / "data" / "Palvoro");
  const fs::path videos = root / "Videos";
  fs::create_directories(videos);
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  s.output_dir = videos;
  s.capture_microphone = false;
  s.capture_system_audio = false;
  for (int i = 0; i <= editors; ++i)
    s.allowed_agents.push_back(*AgentInfo{"bench", "1.0", token(i)}.installation_label());
  palvoro::test::write_text(root / "data" / "Palvoro" / "settings.json", *s.serialize());
  const fs::path project = videos / "Bench.palvoro";
  if (!palvoro::test::write_scene_recording(project / "recording", 1280, 720, 30, 300)) return out;
  if (!Project::save(Project::create(project / "recording", 10000, {}), project)) return out;

  const auto env = [&](std::vector<std::string> extra) {
    extra.push_back("DISPLAY=" + (*x)->display());
    return output_folders::program_environment(root, extra);
  };
  const pid_t app = mcp_process::spawn({PALVORO_PROGRAM}, env({}), root / "stderr.txt");
  if (app <= 0) return out;
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } stop_app{app};
  const fs::path mcp_program = fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp";
  std::vector<std::unique_ptr<Mcp>> agents;
  for (int i = 0; i <= editors; ++i) {
    agents.push_back(std::make_unique<Mcp>(
        mcp_program, env({"PALVORO_AGENT_TOKEN=" + token(i), "PALVORO_AGENT_NO_LAUNCH=1"}), root / "mcp.txt"));
    if (!agents.back()->initialize("bench")) return out;
  }
  window_ping::Pinger ping((*x)->display(), app);
  if (!ping.found()) return out;
  Mcp& exporter = *agents[0];
  for (int i = 0; i < 100 && exporter.call("open_project", {{"path", project.string()}}).error; ++i)
    std::this_thread::sleep_for(100ms);
  // The editor settles before the export starts.
  std::this_thread::sleep_for(2s);
  auto started = exporter.call("export", {{"format", "mp4"}, {"wait", 0}});
  const std::string job = started.data.value("job_id", std::string());
  if (job.empty()) return out;
  const auto began = std::chrono::steady_clock::now();
  ping.reset();
  std::atomic<bool> exporting{true};
  std::atomic<int> edits{0};
  std::vector<std::thread> threads;
  for (int i = 1; i <= editors; ++i) {
    threads.emplace_back([&, i] {
      Mcp& m = *agents[static_cast<std::size_t>(i)];
      // The agents start apart, as agents do.
      std::this_thread::sleep_for(pause * i / editors);
      while (exporting.load()) {
        const auto next = std::chrono::steady_clock::now() + pause;
        auto r = m.call("edit", {{"ops", Json::array({{{"op", "add_slide"}, {"at", 1}, {"title", "Bench"}}})}});
        if (!r.error) edits.fetch_add(1);
        std::this_thread::sleep_until(next);
      }
    });
  }
  Mcp::Result status;
  for (int i = 0; i < 1200; ++i) {
    status = exporter.call("job_status", {{"job_id", job}, {"wait", 1}});
    if (status.data.value("state", std::string()) != "running") break;
  }
  out.longest = ping.longest();
  out.export_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  exporting.store(false);
  for (auto& t : threads) t.join();
  out.edits = edits.load();
  out.ok = status.data.value("state", std::string()) == "done";
  return out;
}

void BM_WindowWhileAgentsEditDuringAnExport(benchmark::State& state) {
  const int editors = static_cast<int>(state.range(0));
  Run alone, with;
  for (auto _ : state) {
    alone = export_with_editors(0);
    with = editors == 0 ? alone : export_with_editors(editors);
  }
  if (!alone.ok || !with.ok) {
    state.SkipWithError("the export did not finish (no private desktop, or the program failed)");
    return;
  }
  state.counters["longest_wait_ms"] = static_cast<double>(with.longest.count());
  state.counters["alone_longest_wait_ms"] = static_cast<double>(alone.longest.count());
  state.counters["ratio"] = static_cast<double>(with.longest.count()) / std::max<double>(1, alone.longest.count());
  state.counters["export_s"] = with.export_seconds;
  state.counters["alone_export_s"] = alone.export_seconds;
  state.counters["edits"] = with.edits;
}
BENCHMARK(BM_WindowWhileAgentsEditDuringAnExport)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Twenty agents that each send their next edit as soon as the last is
// answered, for the whole export, beside the export alone.
void BM_WindowWhileAgentsEditBackToBackDuringAnExport(benchmark::State& state) {
  const int editors = static_cast<int>(state.range(0));
  Run alone, with;
  for (auto _ : state) {
    alone = export_with_editors(0);
    with = export_with_editors(editors, 0ms);
  }
  if (!alone.ok || !with.ok) {
    state.SkipWithError("the export did not finish (no private desktop, or the program failed)");
    return;
  }
  state.counters["longest_wait_ms"] = static_cast<double>(with.longest.count());
  state.counters["alone_longest_wait_ms"] = static_cast<double>(alone.longest.count());
  state.counters["export_s"] = with.export_seconds;
  state.counters["alone_export_s"] = alone.export_seconds;
  state.counters["edits"] = with.edits;
}
BENCHMARK(BM_WindowWhileAgentsEditBackToBackDuringAnExport)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One agent's edit of 5,000 operations, with the window pinged throughout
// and a second agent asking status every 100 ms: the window's longest wait
// and the longest status answer during the batch, beside the same program
// with the project open and no batch, in the same run.
struct BatchRun {
  std::chrono::milliseconds longest{0}, idle_longest{0}, status_longest{0};
  double batch_seconds = 0;
  std::string answer;
  bool ok = false;
};

BatchRun large_batch(int operations) {
  BatchRun out;
  palvoro::test::TempDir dir;
  platform::testing::XvfbOptions o;
  o.window_manager = true;
  auto x = platform::testing::XvfbServer::start(o);
  if (!x) return out;
  const fs::path root = dir.path();
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  fs::create_directories(root / "data" / "Palvoro");
  const fs::path videos = root / "Videos";
  fs::create_directories(videos);
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  s.output_dir = videos;
  s.capture_microphone = false;
  s.capture_system_audio = false;
  for (int i = 0; i < 2; ++i) s.allowed_agents.push_back(*AgentInfo{"bench", "1.0", token(i)}.installation_label());
  palvoro::test::write_text(root / "data" / "Palvoro" / "settings.json", *s.serialize());
  const fs::path project = videos / "Batch.palvoro";
  if (!palvoro::test::write_scene_recording(project / "recording", 1280, 720, 30, 300)) return out;
  if (!Project::save(Project::create(project / "recording", 10000, {}), project)) return out;
  const auto env = [&](std::vector<std::string> extra) {
    extra.push_back("DISPLAY=" + (*x)->display());
    return output_folders::program_environment(root, extra);
  };
  const pid_t app = mcp_process::spawn({PALVORO_PROGRAM}, env({}), root / "stderr.txt");
  if (app <= 0) return out;
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } stop_app{app};
  const fs::path mcp_program = fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp";
  Mcp editor(mcp_program, env({"PALVORO_AGENT_TOKEN=" + token(0), "PALVORO_AGENT_NO_LAUNCH=1"}), root / "mcp.txt");
  Mcp watcher(mcp_program, env({"PALVORO_AGENT_TOKEN=" + token(1), "PALVORO_AGENT_NO_LAUNCH=1"}), root / "mcp.txt");
  if (!editor.initialize("bench") || !watcher.initialize("bench")) return out;
  window_ping::Pinger ping((*x)->display(), app);
  if (!ping.found()) return out;
  for (int i = 0; i < 100 && editor.call("open_project", {{"path", project.string()}}).error; ++i)
    std::this_thread::sleep_for(100ms);
  std::this_thread::sleep_for(2s);
  // The anchor: the open project, no batch.
  ping.reset();
  std::this_thread::sleep_for(3s);
  out.idle_longest = ping.longest();

  Json ops = Json::array();
  for (int i = 0; i < operations; ++i)
    ops.push_back({{"op", "add_marker"}, {"at", 0.5 + 9.0 * i / operations}, {"label", "m" + std::to_string(i)}});
  std::atomic<bool> batching{true};
  std::chrono::milliseconds status_longest{0};
  ping.reset();
  std::thread asking([&] {
    while (batching.load()) {
      const auto asked = std::chrono::steady_clock::now();
      (void)watcher.call("status", Json::object(), 60s);
      status_longest = std::max(status_longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - asked));
      std::this_thread::sleep_for(100ms);
    }
  });
  const auto began = std::chrono::steady_clock::now();
  auto done = editor.call("edit", {{"ops", ops}, {"label", "Markers"}}, 600s);
  out.batch_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  out.longest = ping.longest();
  batching.store(false);
  asking.join();
  out.status_longest = status_longest;
  out.answer = done.text;
  out.ok = !done.error;
  return out;
}

void BM_WindowDuringALargeAgentBatch(benchmark::State& state) {
  BatchRun run;
  for (auto _ : state) run = large_batch(static_cast<int>(state.range(0)));
  if (!run.ok) {
    state.SkipWithError(("the batch did not apply: " + run.answer).c_str());
    return;
  }
  state.counters["longest_wait_ms"] = static_cast<double>(run.longest.count());
  state.counters["idle_longest_wait_ms"] = static_cast<double>(run.idle_longest.count());
  state.counters["status_longest_ms"] = static_cast<double>(run.status_longest.count());
  state.counters["batch_s"] = run.batch_seconds;
}
BENCHMARK(BM_WindowDuringALargeAgentBatch)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
