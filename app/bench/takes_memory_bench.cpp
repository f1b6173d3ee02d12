// The program's resident memory over an afternoon of takes, judged from
// outside on a private desktop: an agent records a clock's window that
// fills the 1080p screen twelve times for 8 s, and each take opens in the editor
// as record_stop leaves it. After each take has settled in the editor the
// program's resident memory is read. The anchor is the same program after
// its second take, in the same run: `growth_mb` is memory after the last
// take less memory after the second (each take leaves its project when the
// next one opens, so the figure should stay flat). Counters in MB: at the
// projects screen, after each take (`take_N`), the largest reading, and
// the growth. Three runs, each a program of its own; the medians are the
// figures.
//
// PALVORO_TAKES_BENCH_COUNT=N records N takes instead of twelve, and
// PALVORO_TAKES_BENCH_RUNS=N makes N runs instead of three. To look inside
// the program with a tool (a heap profiler attached to it, a debugger):
// PALVORO_TAKES_BENCH_WAIT_AFTER_FIRST=S waits S seconds after the first
// take and PALVORO_TAKES_BENCH_HOLD=S after the last, each printing the
// program's process id; PALVORO_BENCH_CHILD_LOG=FILE keeps its error
// stream.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/src/wire/messages.h"
#include "app/bench/program_runs.h"
#include "app/src/settings/settings.h"
#include "app/tests/end_to_end/take_settings.h"
#include "app/tests/support/mcp_process.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "compositor/testing/scene_recording.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/document.h"

namespace palvoro::takes_memory_bench {

namespace fs = std::filesystem;
using namespace palvoro;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using mcp_process::Mcp;

constexpr const char* kToken = "7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b";

// Asks the agent's targets until they list the clock's window (it may
// still be mapping), for at most about 20 s; whether they did.
bool lists_the_clock(Mcp& agent) {
  for (int i = 0; i < 100; ++i) {
    auto listed = agent.call("list_targets", Json::object());
    std::string targets = listed.text + listed.data.dump();
    std::transform(targets.begin(), targets.end(), targets.begin(), [](unsigned char c) { return std::tolower(c); });
    if (targets.find("xclock") != std::string::npos) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

struct TakesRun {
  double home_mb = 0;
  std::vector<double> after_take;
  double peak_mb = 0;
  std::string failure;
};

// Waits until the resident size has not moved by more than 2 MB for a
// second (the editor builds its preview, thumbnails and waveforms after a
// take opens), for at most `limit`; the size then.
double settled_rss(pid_t pid, double& peak, std::chrono::seconds limit) {
  const auto end = bench::Clock::now() + limit;
  double last = bench::resident_mb(pid);
  int still = 0;
  while (bench::Clock::now() < end && still < 4) {
    std::this_thread::sleep_for(250ms);
    const double now = bench::resident_mb(pid);
    peak = std::max(peak, now);
    still = std::abs(now - last) <= 2.0 ? still + 1 : 0;
    last = now;
  }
  return last;
}

// A private 1080p desktop with a window manager and the program's folders
// in a scratch folder of their own; the person let the bench agent in (and,
// with `record`, record too). `failure` says what could not be set up.
struct BenchDesktop {
  palvoro::test::TempDir dir;
  std::unique_ptr<platform::testing::XvfbServer> x;
  fs::path root, videos;
  std::string failure;

  explicit BenchDesktop(bool record) {
    platform::testing::XvfbOptions o;
    o.width = 1920;
    o.height = 1080;
    o.window_manager = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) {
      failure = "no private desktop (Xvfb)";
      return;
    }
    x = std::move(*server);
    root = dir.path();
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    fs::create_directories(root / "data" / "Palvoro");
    videos = root / "Videos";
    fs::create_directories(videos);
    settings::Settings s = e2e::quiet_take_settings(videos);
    s.allowed_agents.push_back(*AgentInfo{"bench", "1.0", kToken}.installation_label());
    if (record) s.recording_agents = s.allowed_agents;
    palvoro::test::write_text(root / "data" / "Palvoro" / "settings.json", *s.serialize());
  }
  // The program's cache and the driver's shader cache start empty under
  // `root` whatever this process's environment names: every run is a
  // first run.
  std::vector<std::string> env(std::vector<std::string> extra) const {
    extra.push_back("DISPLAY=" + x->display());
    extra.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    extra.push_back("MESA_SHADER_CACHE_DIR=" + (root / "cache" / "mesa_shader_cache").string());
    return output_folders::program_environment(root, extra);
  }
};

TakesRun takes_in_one_program(int takes) {
  TakesRun out;
  BenchDesktop desktop(true);
  if (!desktop.failure.empty()) {
    out.failure = desktop.failure;
    return out;
  }
  const fs::path root = desktop.root;
  const auto env = [&](std::vector<std::string> extra) { return desktop.env(std::move(extra)); };
  struct StopChild {
    pid_t pid;
    ~StopChild() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  };
  // Something on the display that changes every second, as a desktop does.
  StopChild clock_app{mcp_process::spawn({"/usr/bin/xclock", "-update", "1", "-geometry", "1920x1040+0+0"}, env({}),
                                root / "xclock.txt")};
  // PALVORO_BENCH_CHILD_LOG names a file for the program's error stream.
  const char* log = std::getenv("PALVORO_BENCH_CHILD_LOG");
  const pid_t app = mcp_process::spawn({PALVORO_PROGRAM}, env({}), log ? fs::path(log) : root / "stderr.txt");
  if (app <= 0) {
    out.failure = "the program did not start";
    return out;
  }
  StopChild stop_app{app};
  const fs::path mcp_program = fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp";
  Mcp agent(mcp_program, env({std::string("PALVORO_AGENT_TOKEN=") + kToken, "PALVORO_AGENT_NO_LAUNCH=1"}),
            root / "mcp.txt");
  if (!agent.initialize("bench")) {
    out.failure = "the agent could not connect";
    return out;
  }
  // The clock's window is the recorded target (the person let this agent
  // record windows before, so no question stops the takes).
  (void)lists_the_clock(agent);
  out.home_mb = settled_rss(app, out.peak_mb, 10s);
  for (int i = 0; i < takes; ++i) {
    auto started = agent.call("record_start", {{"window", "xclock"}, {"countdown", 1}});
    if (started.error) {
      out.failure = "record_start: " + started.text;
      return out;
    }
    // 8 s of recording, the memory watched meanwhile.
    const auto end = bench::Clock::now() + 8s;
    while (bench::Clock::now() < end) {
      out.peak_mb = std::max(out.peak_mb, bench::resident_mb(app));
      std::this_thread::sleep_for(250ms);
    }
    auto stopped = agent.call("record_stop", Json::object(), 60s);
    if (stopped.error) {
      out.failure = "record_stop: " + stopped.text;
      return out;
    }
    out.after_take.push_back(settled_rss(app, out.peak_mb, 20s));
    std::fprintf(stderr, "take %d: %.0f MB\n", i + 1, out.after_take.back());
    if (const char* w = std::getenv("PALVORO_TAKES_BENCH_WAIT_AFTER_FIRST"); w && i == 0) {
      std::fprintf(stderr, "program %d waits %s s\n", int(app), w);
      std::this_thread::sleep_for(std::chrono::seconds(std::atoi(w)));
    }
  }
  if (const char* hold = std::getenv("PALVORO_TAKES_BENCH_HOLD")) {
    std::fprintf(stderr, "program %d held for %s s\n", int(app), hold);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(hold)));
  }
  return out;
}

void BM_MemoryOverTakes(benchmark::State& state) {
  const char* count = std::getenv("PALVORO_TAKES_BENCH_COUNT");
  const int takes = std::max(3, count ? std::atoi(count) : 12);
  TakesRun run;
  for (auto _ : state) run = takes_in_one_program(takes);
  if (!run.failure.empty()) {
    state.SkipWithError(run.failure.c_str());
    return;
  }
  state.counters["home_mb"] = run.home_mb;
  for (std::size_t i = 0; i < run.after_take.size(); ++i)
    state.counters[fmt::format("take_{:02}", i + 1)] = run.after_take[i];
  state.counters["peak_mb"] = run.peak_mb;
  state.counters["after_2_mb"] = run.after_take[1];
  state.counters["after_last_mb"] = run.after_take.back();
  state.counters["growth_mb"] = run.after_take.back() - run.after_take[1];
}
const bool registered = [] {
  const char* runs = std::getenv("PALVORO_TAKES_BENCH_RUNS");
  benchmark::RegisterBenchmark("BM_MemoryOverTakes", BM_MemoryOverTakes)
      ->Iterations(1)
      ->Repetitions(std::max(1, runs ? std::atoi(runs) : 3))
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  return true;
}();

// Play pressed the instant the preview shows its first frame, on a take the
// recorder has just made: the program started on its projects screen in a
// fresh home (a true first run), an agent records the clock's window (the
// whole 1080p screen but the panel) for 8 s, the take opens in the editor
// as record_stop leaves it, and Space is pressed as its preview shows; then
// the program is ended and started again over that take in the same home (a
// second start), and Space pressed the same way. 11 s of playing each, as
// BM_PlayPressedAsThePreviewShows plays, and the counters from the
// program's own summary of each play: frames shown and skipped, programs
// linked on the preview's device while playing, ms from Play to the first
// playing frame (first_* for the first run, second_* for the second start).
// PALVORO_BENCH_STEPS=1 turns the program's frame statistics on and prints
// its log's steps of each play's first frame.
//
// Measured on 13 cores (load average 14 to 19), 3 runs: a true first run
// 336 ms from Play to the first frame, 0 skipped; a second start 202 ms,
// 0.67 skipped; none linked. The take (a clock on a plain desktop) shows
// fewer states than the zoomed demo: its first run's first frame waited
// until 40-210 ms after Play for the first seconds' code made elsewhere and
// until 202-393 ms for their recording on the preview's device; a second
// start's until 133-193 ms.
//
//   build/app/bench/app_bench --benchmark_filter='BM_PlayOnATakeJustRecorded'
using bench::log_line;
using PlaySummary = bench::PlayCounts;

// Space on the editor's window as its preview shows its first frame, again
// 11 s later, and the program's summary of that play.
std::optional<PlaySummary> play_as_the_preview_shows(const BenchDesktop& desktop, const fs::path& log,
                                                     std::string& failure) {
  if (!log_line(log, "editor: the preview shows its first frame", 120s)) {
    failure = "the preview never showed a frame";
    return std::nullopt;
  }
  auto press_space = [&] {
    return desktop.x->run({"xdotool", "search", "--onlyvisible", "--name", "\u2014 Palvoro", "windowactivate"}) &&
           desktop.x->run({"xdotool", "key", "space"});
  };
  if (!press_space()) {
    failure = "xdotool could not press Space";
    return std::nullopt;
  }
  std::this_thread::sleep_for(11s);
  if (!press_space()) {
    failure = "xdotool could not press Space";
    return std::nullopt;
  }
  const auto s = bench::play_counts(log, 20s);
  if (!s) {
    failure = "the program did not sum up its play";
    return std::nullopt;
  }
  if (std::getenv("PALVORO_BENCH_STEPS")) {
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);)
      if (l.rfind("editor: the first playing frame", 0) == 0 || l.rfind("editor: the preview played", 0) == 0)
        std::fprintf(stderr, "%s\n", l.c_str());
  }
  return s;
}

void BM_PlayOnATakeJustRecorded(benchmark::State& state) {
  PlaySummary first, second;
  int runs = 0;
  for (auto _ : state) {
    BenchDesktop desktop(true);
    if (!desktop.failure.empty()) {
      state.SkipWithError(desktop.failure.c_str());
      return;
    }
    const fs::path root = desktop.root;
    const auto env = [&](std::vector<std::string> extra) {
      if (std::getenv("PALVORO_BENCH_STEPS")) extra.push_back("PALVORO_FRAME_STATS=1");
      return desktop.env(std::move(extra));
    };
    struct StopChild {
      pid_t pid;
      ~StopChild() { stop(); }
      void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
      }
    };
    StopChild clock_app{mcp_process::spawn({"/usr/bin/xclock", "-update", "1", "-geometry", "1920x1040+0+0"},
                                           env({}), root / "xclock.txt")};
    StopChild app{mcp_process::spawn({PALVORO_PROGRAM}, env({}), root / "stderr-1.txt")};
    if (app.pid <= 0) {
      state.SkipWithError("the program did not start");
      return;
    }
    std::string failure;
    fs::path take;
    {
      const fs::path mcp_program = fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp";
      Mcp agent(mcp_program, env({std::string("PALVORO_AGENT_TOKEN=") + kToken, "PALVORO_AGENT_NO_LAUNCH=1"}),
                root / "mcp.txt");
      if (!agent.initialize("bench")) {
        state.SkipWithError("the agent could not connect");
        return;
      }
      (void)lists_the_clock(agent);
      auto started = agent.call("record_start", {{"window", "xclock"}, {"countdown", 1}});
      if (started.error) {
        state.SkipWithError(("record_start: " + started.text).c_str());
        return;
      }
      std::this_thread::sleep_for(8s);
      auto stopped = agent.call("record_stop", Json::object(), 60s);
      if (stopped.error) {
        state.SkipWithError(("record_stop: " + stopped.text).c_str());
        return;
      }
      take = stopped.data.value("path", std::string());
    }
    auto a = play_as_the_preview_shows(desktop, root / "stderr-1.txt", failure);
    if (!a || take.empty()) {
      state.SkipWithError(take.empty() ? "record_stop named no take" : failure.c_str());
      return;
    }
    app.stop();
    StopChild again{mcp_process::spawn({PALVORO_PROGRAM, take.string()}, env({}), root / "stderr-2.txt")};
    auto b = play_as_the_preview_shows(desktop, root / "stderr-2.txt", failure);
    if (!b) {
      state.SkipWithError(failure.c_str());
      return;
    }
    for (auto [sum, one] : {std::pair{&first, &*a}, std::pair{&second, &*b}}) {
      sum->shown += one->shown;
      sum->skipped += one->skipped;
      sum->linked += one->linked;
      sum->first_ms += one->first_ms;
    }
    ++runs;
    state.SetIterationTime(a->first_ms / 1000);
  }
  const double n = std::max(runs, 1);
  for (auto [name, sum] : {std::pair{"first_", &first}, std::pair{"second_", &second}}) {
    state.counters[std::string(name) + "shown"] = sum->shown / n;
    state.counters[std::string(name) + "skipped"] = sum->skipped / n;
    state.counters[std::string(name) + "linked"] = sum->linked / n;
    state.counters[std::string(name) + "frame_ms"] = sum->first_ms / n;
  }
}
BENCHMARK(BM_PlayOnATakeJustRecorded)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program's resident memory over exports: a 30-second 1080p30 project
// (a recording of that size) exported to MP4 through an agent six times in
// one program, a true first run (a fresh home, the program's and the
// driver's caches empty). Resident memory is read at rest with the project open before
// the first export, 10 s after each export has finished (then settled), and
// the anchor is the size before the first export, in the same run:
// `first_growth_mb` is the size after the first export less that, and
// `growth_mb` the size after the sixth less that. Counters in MB.
//
// PALVORO_EXPORTS_BENCH_COUNT=N exports N times instead of six;
// PALVORO_EXPORTS_BENCH_WRAP="heaptrack -o FILE" (words split on spaces)
// starts the program under a tool, to see what an export leaves behind;
// PALVORO_EXPORTS_BENCH_KILL_AT_REST=1 ends the program at once at rest
// after the last export (COUNT=0: before any), so that the tool's record
// of what is still held is the program at rest.
//
// Measured 2027-01-04 on 5 pinned cores (taskset -c 0-4, load average 28 to
// 30), one export, main's build (74f1d6d6, started through a WRAP script
// that runs it in this program's place) beside this one: the largest
// resident size over the first export 952 MB before, 926 MB after; 326 and
// 315 MB before it, 292 and 283 MB 10 s after it. BM_MemoryOverTakes in the
// same sitting (this build, one run of twelve takes): 215 MB at the
// projects screen, 350-377 MB after each take, 17 MB more after the last
// than after the second, the largest 671 MB.
//
// Measured later that day on 15 cores (load average 10 to 55), this build,
// one export each, every run a first run: the largest resident size 929,
// 927 and 1024 MB, 317-401 MB before the export, 295-344 MB 10 s after it.
// Under heaptrack the heap's largest use was 571 MB: 331 MB the drawing
// workers' textures and readback buffers in the driver (each worker's own
// targets, background mip chain and converted screen), 85 MB the driver
// making the first run's programs, 59 MB frames read back and waiting for
// the writers, 28 MB the recording's decoder. BM_MemoryOverTakes in the
// same sitting (one run of twelve takes): 213 MB at the projects screen,
// 375-463 MB after each take, a step of 55 MB at the third take, 61 MB more
// after the last than after the second, the largest 1030 MB.
struct ExportsRun {
  double before_mb = 0;
  std::vector<double> after_export;
  double peak_mb = 0;
  std::vector<double> export_seconds;
  std::string failure;
};

// The process below `ancestor` whose program file is `program` (the
// ancestor itself when none is found).
pid_t descendant_running(pid_t ancestor, const fs::path& program) {
  const auto parent_of = [](pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return pid_t(0);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
  };
  std::error_code ec;
  for (int tries = 0; tries < 100; ++tries) {
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      const pid_t pid = std::atoi(name.c_str());
      if (fs::read_symlink(e.path() / "exe", ec) != program) continue;
      for (pid_t p = parent_of(pid); p > 1; p = parent_of(p))
        if (p == ancestor) return pid;
    }
    std::this_thread::sleep_for(100ms);
  }
  return ancestor;
}

ExportsRun exports_in_one_program(int exports) {
  ExportsRun out;
  BenchDesktop desktop(false);
  if (!desktop.failure.empty()) {
    out.failure = desktop.failure;
    return out;
  }
  const fs::path root = desktop.root;
  const fs::path project = desktop.videos / "Exports.palvoro";
  if (!palvoro::test::write_scene_recording(project / "recording", 1920, 1080, 30, 900) ||
      !Project::save(Project::create(project / "recording", 30000, {}), project)) {
    out.failure = "the project could not be written";
    return out;
  }
  const auto env = [&](std::vector<std::string> extra) { return desktop.env(std::move(extra)); };
  std::vector<std::string> argv;
  if (const char* wrap = std::getenv("PALVORO_EXPORTS_BENCH_WRAP")) {
    std::string word;
    for (const char* c = wrap;; ++c) {
      if (*c == ' ' || *c == 0) {
        if (!word.empty()) argv.push_back(word);
        word.clear();
        if (*c == 0) break;
      } else {
        word += *c;
      }
    }
  }
  argv.push_back(PALVORO_PROGRAM);
  const char* log = std::getenv("PALVORO_BENCH_CHILD_LOG");
  const pid_t started = mcp_process::spawn(argv, env({}), log ? fs::path(log) : root / "stderr.txt");
  if (started <= 0) {
    out.failure = "the program did not start";
    return out;
  }
  struct StopChild {
    pid_t pid;
    ~StopChild() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stop{started};
  const fs::path mcp_program = fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp";
  Mcp agent(mcp_program, env({std::string("PALVORO_AGENT_TOKEN=") + kToken, "PALVORO_AGENT_NO_LAUNCH=1"}),
            root / "mcp.txt");
  if (!agent.initialize("bench")) {
    out.failure = "the agent could not connect";
    return out;
  }
  // Under a wrapping tool the program is one of the tool's descendants: its
  // memory is read from the process that runs the program's own file.
  pid_t app = started;
  if (argv.size() > 1) app = descendant_running(started, PALVORO_PROGRAM);
  bool opened = false;
  for (int i = 0; i < 100 && !opened; ++i) {
    opened = !agent.call("open_project", {{"path", project.string()}}).error;
    if (!opened) std::this_thread::sleep_for(100ms);
  }
  if (!opened) {
    out.failure = "open_project failed";
    return out;
  }
  std::this_thread::sleep_for(5s);
  out.before_mb = settled_rss(app, out.peak_mb, 30s);
  std::fprintf(stderr, "before: %.0f MB\n", out.before_mb);
  for (int i = 0; i < exports; ++i) {
    const auto began = bench::Clock::now();
    auto job = agent.call("export", {{"format", "mp4"}, {"wait", 0}}, 60s);
    const std::string id = job.data.is_object() ? job.data.value("job_id", std::string()) : std::string();
    if (id.empty()) {
      out.failure = "export: " + job.text;
      return out;
    }
    Mcp::Result st;
    for (int k = 0; k < 3600; ++k) {
      out.peak_mb = std::max(out.peak_mb, bench::resident_mb(app));
      st = agent.call("job_status", {{"job_id", id}, {"wait", 1}});
      if (!st.data.is_object() || st.data.value("state", std::string()) != "running") break;
    }
    if (!st.data.is_object() || st.data.value("state", std::string()) != "done") {
      out.failure = "the export did not finish: " + st.text;
      return out;
    }
    out.export_seconds.push_back(std::chrono::duration<double>(bench::Clock::now() - began).count());
    std::this_thread::sleep_for(10s);
    out.after_export.push_back(settled_rss(app, out.peak_mb, 30s));
    std::fprintf(stderr, "export %d: %.1f s, %.0f MB at rest\n", i + 1, out.export_seconds.back(),
                 out.after_export.back());
  }
  // A heap profiler's record then ends at rest: what it finds still held is
  // what the exports left behind.
  if (std::getenv("PALVORO_EXPORTS_BENCH_KILL_AT_REST")) ::kill(app, SIGKILL);
  return out;
}

void BM_MemoryOverExports(benchmark::State& state) {
  const char* count = std::getenv("PALVORO_EXPORTS_BENCH_COUNT");
  const int exports = std::max(0, count ? std::atoi(count) : 6);
  ExportsRun run;
  for (auto _ : state) run = exports_in_one_program(exports);
  if (run.failure.empty() && run.after_export.empty()) run.failure = "no export was asked for";
  if (!run.failure.empty()) {
    state.SkipWithError(run.failure.c_str());
    return;
  }
  state.counters["before_mb"] = run.before_mb;
  for (std::size_t i = 0; i < run.after_export.size(); ++i)
    state.counters[fmt::format("export_{}", i + 1)] = run.after_export[i];
  state.counters["peak_mb"] = run.peak_mb;
  state.counters["first_export_s"] = run.export_seconds.front();
  state.counters["first_growth_mb"] = run.after_export.front() - run.before_mb;
  state.counters["growth_mb"] = run.after_export.back() - run.before_mb;
}
const bool exports_registered = [] {
  benchmark::RegisterBenchmark("BM_MemoryOverExports", BM_MemoryOverExports)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  return true;
}();

}  // namespace palvoro::takes_memory_bench
