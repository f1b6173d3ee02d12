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
//
// With agents' editor calls taking turns (at most 12 ms of edits a frame,
// the rest wait and hear "busy: N edits ahead"), one run on 5 pinned cores
// of the shared machine at a load of about 20: 20 agents each sending its
// next slide as soon as the last was answered (2,043 edits in a 20.6 s
// export) held the window at most 126 ms, beside 17 ms for the export alone
// (issue report before: 1.08 s); most of what is left grows with the
// thousands of slides the timeline then draws each frame. An edit of
// 5,000 operations, applied a 12 ms slice a frame, held the window at most
// 51 ms (before: about 4 s) and another agent's status at most 49 ms,
// beside 0 ms with the project open and no batch; the batch took 5.5 s.
//
// Profiled with perf at 20 agents back to back: the timeline's drawing was
// about 5 % of the window thread, the agents' edits and what each starts
// about 70 %. Looking each slide card's slide up among all slides (for the
// spoken points' times, up to four times a frame) grew with the square of
// the slides, and every save read the undo history's slides into a new list
// of pictures for each slide. With the slides found by id and the history's
// lists read once each, into one list, five runs on 5 pinned cores of the
// shared machine held the window at most 95, 130, 99, 173 and 93 ms (load
// average 15, 12, 21, 26 and 5–11; 1,771–2,124 edits), beside 12–18 ms for
// the export alone in the same runs; the build before held it 112 ms in the
// one run it was measured without a profiler (load about 20). The window thread's CPU time
// fell from 6.3 to 5.0 ms an edit, and its longest stretch of work between
// two waits for events was 24 ms (median 5 ms): what is left is the
// thread's wait for a processor, which follows the machine's load, and the
// undo snapshot, save copy and slide list copies each agent edit makes.
//
// The window thread then ran its loop with up to 12 ms of edits each time
// it looked at agents' calls, which it did up to three times a frame, and
// drew a frame for every turn of edits; it waited for a processor about a
// third of its time behind the threads that drew the preview and the
// project writer, all at the window's own priority. With edits limited to
// 8 ms of each 16 ms turn however often the window looks, the waiting ones
// applied between frames without a frame each, and the preview's drawing
// (its threads and the rasteriser threads its drawing context starts) and
// the project writer giving way to the window's thread, three runs on 5
// pinned cores of the shared machine (load average 8 at the start, 21 at
// the end) held the window at most 69, 73 and 62 ms (median 69; 1,592–1,611
// edits), beside 16, 10 and 12 ms for the export alone in the same runs
// (the build before in the same session: 87 and 92 ms). The 5,000-operation
// edit held the window at most 37 ms and another agent's status 14 ms,
// beside 0 ms idle; the batch took 7.1 s.
//
//   build/app/bench/app_bench --benchmark_filter='BM_WindowWhileAgentsEditDuringAnExport/20/0|BM_WindowDuringALargeAgentBatch'
//
// An agent's reads of a project of 300, 1,000 and 4,000 slides, answered on
// a thread of their own from a copy of the session, in one run at a load
// of about 40 on the shared machine: the window's longest wait while
// get_timeline and check answered 9, 6 and 10 ms, beside 7, 7 and 8 ms
// with the same project open and nothing asked; get_timeline answered the
// agent in 97 ms, 0.49 s and 1.39 s and check in 18, 71 and 331 ms, most
// of it the answer's writing, sending and reading (7.6 MB at 4,000 slides;
// the read itself: editor/bench/slide_reads_bench.cpp). Before, the window
// waited out the whole read: about 0.2 s at 4,000 slides. A second run at
// a load of about 60: 7, 12 and 16 ms beside 8, 7 and 8 ms idle;
// get_timeline 0.18, 0.41 and 1.77 s, check 17, 91 and 284 ms.
//
//   build/app/bench/app_bench --benchmark_filter='BM_WindowWhileAnAgentReadsSlides'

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
#include "compositor/testing/step_slides.h"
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

// The program on a private desktop with a 10-second 1280×720 project in
// its recordings folder, and `agents` palvoro-mcp clients the person
// allowed; `ok` false when any of it could not start.
struct BenchProgram {
  palvoro::test::TempDir dir;
  std::unique_ptr<platform::testing::XvfbServer> x;
  fs::path project;
  pid_t app = -1;
  std::vector<std::unique_ptr<Mcp>> agents;
  bool ok = false;

  // `slides`: that many slides after the recording, each with a title,
  // two points, a text box and a shape.
  BenchProgram(int count, const std::string& name, std::size_t slides = 0) {
    platform::testing::XvfbOptions o;
    o.window_manager = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) return;
    x = std::move(*server);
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
    for (int i = 0; i < count; ++i)
      s.allowed_agents.push_back(*AgentInfo{"bench", "1.0", token(i)}.installation_label());
    palvoro::test::write_text(root / "data" / "Palvoro" / "settings.json", *s.serialize());
    project = videos / (name + ".palvoro");
    if (!palvoro::test::write_scene_recording(project / "recording", 1280, 720, 30, 300)) return;
    Project made = Project::create(project / "recording", 10000, {});
    for (std::size_t i = 0; i < slides; ++i) {
      Slice card = Slice::source(0, 0);
      card.slide = SlideRef{i + 1, 2000, false};
      made.slices.push_back(card);
      made.slides.push_back(palvoro::test::step_slide(i + 1));
    }
    if (!Project::save(made, project)) return;
    app = mcp_process::spawn({PALVORO_PROGRAM}, env({}), root / "stderr.txt");
    if (app <= 0) return;
    const fs::path mcp_program = fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp";
    for (int i = 0; i < count; ++i) {
      agents.push_back(std::make_unique<Mcp>(
          mcp_program, env({"PALVORO_AGENT_TOKEN=" + token(i), "PALVORO_AGENT_NO_LAUNCH=1"}), root / "mcp.txt"));
      if (!agents.back()->initialize("bench")) return;
    }
    ok = true;
  }
  ~BenchProgram() {
    agents.clear();
    if (app > 0) {
      ::kill(app, SIGKILL);
      ::waitpid(app, nullptr, 0);
    }
  }
  std::vector<std::string> env(std::vector<std::string> extra) const {
    extra.push_back("DISPLAY=" + x->display());
    return output_folders::program_environment(dir.path(), extra);
  }
  // The first agent opens the project; the editor then settles.
  bool open_project() {
    for (int i = 0; i < 100 && agents[0]->call("open_project", {{"path", project.string()}}).error; ++i)
      std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2s);
    return true;
  }
  // The anchor of the runs on an open project: the window's longest wait
  // over three seconds with nothing asked of it.
  static std::chrono::milliseconds idle_longest(window_ping::Pinger& ping) {
    ping.reset();
    std::this_thread::sleep_for(3s);
    return ping.longest();
  }
};

// One export with `editors` agents editing beside it (each `pause` after
// its last edit was answered), on a desktop and in folders of its own.
Run export_with_editors(int editors, std::chrono::milliseconds pause = std::chrono::milliseconds(1500)) {
  Run out;
  BenchProgram program(editors + 1, "Bench");
  if (!program.ok) return out;
  std::vector<std::unique_ptr<Mcp>>& agents = program.agents;
  const pid_t app = program.app;
  auto& x = program.x;
  window_ping::Pinger ping(x->display(), app);
  if (!ping.found()) return out;
  Mcp& exporter = *agents[0];
  program.open_project();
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

// The second argument: the pause in milliseconds between an agent's answer
// and its next edit (0: back to back).
void BM_WindowWhileAgentsEditDuringAnExport(benchmark::State& state) {
  const int editors = static_cast<int>(state.range(0));
  const std::chrono::milliseconds pause(state.range(1));
  Run alone, with;
  for (auto _ : state) {
    alone = export_with_editors(0);
    with = editors == 0 ? alone : export_with_editors(editors, pause);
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
    ->Args({1, 1500})
    ->Args({5, 1500})
    ->Args({20, 1500})
    ->Args({20, 0})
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
  BenchProgram program(2, "Batch");
  if (!program.ok) return out;
  Mcp& editor = *program.agents[0];
  Mcp& watcher = *program.agents[1];
  window_ping::Pinger ping(program.x->display(), program.app);
  if (!ping.found()) return out;
  program.open_project();
  // The anchor: the open project, no batch.
  out.idle_longest = BenchProgram::idle_longest(ping);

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
  // With PALVORO_TEST_PICTURES naming a folder, the desktop a second into
  // the batch (the sheet that names the agent and how far it is).
  std::thread picture([&] {
    const char* folder = std::getenv("PALVORO_TEST_PICTURES");
    if (!folder || !*folder) return;
    std::this_thread::sleep_for(1s);
    const fs::path xwd = program.dir.path() / "batch.xwd";
    (void)program.x->run({"xwd", "-root", "-silent", "-out", xwd.string()});
    (void)program.x->run({"ffmpeg", "-v", "error", "-y", "-i", xwd.string(),
                          (fs::path(folder) / "agent-batch-sheet.png").string()});
  });
  const auto began = std::chrono::steady_clock::now();
  auto done = editor.call("edit", {{"ops", ops}, {"label", "Markers"}}, 600s);
  picture.join();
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

// An agent's reads of a project of many slides on the real window: the
// project open, the window's longest wait over three idle seconds (the
// anchor: the window drawing that project's timeline), then while one agent
// asks get_timeline three times and check three times, with each answer's
// time.
struct ReadsRun {
  std::chrono::milliseconds idle_longest{0}, longest{0};
  double timeline_ms = 0, check_ms = 0;
  bool ok = false;
};

ReadsRun reads_of_slides(std::size_t slides) {
  ReadsRun out;
  BenchProgram program(1, "Slides", slides);
  if (!program.ok) return out;
  Mcp& reader = *program.agents[0];
  window_ping::Pinger ping(program.x->display(), program.app);
  if (!ping.found()) return out;
  program.open_project();
  out.idle_longest = BenchProgram::idle_longest(ping);
  ping.reset();
  bool answered = true;
  auto timed = [&](const char* tool) {
    const auto asked = std::chrono::steady_clock::now();
    auto r = reader.call(tool, Json::object(), 600s);
    answered = answered && !r.error;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count() / 3;
  };
  for (int i = 0; i < 3; ++i) out.timeline_ms += timed("get_timeline");
  for (int i = 0; i < 3; ++i) out.check_ms += timed("check");
  out.longest = ping.longest();
  out.ok = answered;
  return out;
}

void BM_WindowWhileAnAgentReadsSlides(benchmark::State& state) {
  ReadsRun run;
  for (auto _ : state) run = reads_of_slides(static_cast<std::size_t>(state.range(0)));
  if (!run.ok) {
    state.SkipWithError("a read did not answer (no private desktop, or the program failed)");
    return;
  }
  state.counters["longest_wait_ms"] = static_cast<double>(run.longest.count());
  state.counters["idle_longest_wait_ms"] = static_cast<double>(run.idle_longest.count());
  state.counters["get_timeline_ms"] = run.timeline_ms;
  state.counters["check_ms"] = run.check_ms;
}
BENCHMARK(BM_WindowWhileAnAgentReadsSlides)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
