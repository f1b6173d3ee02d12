// The words read under a take's clicks, in the program, on a take its own
// recorder made: an agent records a terminal window full of words on a
// private 1080p desktop while the bench clicks on them (the terminal shows
// no accessibility tree, so every click is read from the picture), and the
// take opens in the editor as record_stop leaves it. Its reading (the
// thread "read-clicks" and the recogniser's threads it starts) is cut off
// half way by closing the program, which is then started again to open
// the take and read the rest; then once more, finding everything kept.
//
// Counters: `clicks`; `named` (the clicks a name was read for);
// `kept_at_close` (what the cut-off reading left in
// "click-words.json"); `first_cpu_s_per_click` (the reading threads'
// processor time per click read before the close; goal: at most 0.1);
// `resumed_clicks` and `resumed_cpu_s_per_click` (after the second open);
// `third_open_cpu_s` (the reading threads after the third open: none);
// the `program_` counters are the whole program's processor time over the
// same stretches (with the editor's own work on the opened take).
// Run it beside other load (`stress-ng --cpu 4`), as a person's busy
// machine is: an OpenMP team that spins shows there.
//
//   build/app/bench/app_bench --benchmark_filter=BM_ReadingClicksOfARecordedTake
//
// PALVORO_BENCH_PROGRAM measures another build of the program;
// PALVORO_CLICKS_BENCH_COUNT=N clicks N times instead of 40.
//
// Measured 2027-01-03 on a shared 15-core machine beside `stress-ng --cpu 4`
// (load average 52-59), 40 clicks, all 40 named: this build 0.067 CPU-s a
// click on the first open (21 kept when it closed), 0.054 a click for the 19
// read after the second open, none on the third; the whole program 8.8 s
// over the first stretch. The build before, whose recogniser's team spun
// and which kept what it read only at the end: 0.82 CPU-s a click, 42.6 s
// for the whole program, all 40 read before the close could keep any.
// Then, 60 clicks (PALVORO_CLICKS_BENCH_COUNT=60), main's build (74f1d6d6,
// PALVORO_BENCH_PROGRAM) beside this one, each beside `stress-ng --cpu 4`
// on the same cores: on 5 (taskset -c 0-4, load average 14) the build
// before, whose recogniser read each line with a team as wide as the cores,
// read a line it was unsure of a second time inverted, and whose feed
// decoded and copied out every picture from one click to the next, took
// 0.111 CPU-s a click on the first open (31 kept at the close) and 0.107
// for the 29 read after the second open, the whole program 20.2 s over the
// first stretch; this build, each line read on the reading thread, once,
// from the key sample nearest the click: 0.049 and 0.050 a click, 11.2 s.
// On 2 (taskset -c 0,1, load average 22 to 40): before 0.074 and 0.076,
// after 0.054 and 0.069. All 60 named by both, nothing read on the third
// open.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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
#include "platform/testing/xvfb_server.h"

namespace palvoro::click_words_bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using mcp_process::Mcp;

constexpr const char* kToken = "3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b7a6b5c4d3e2f1a0b9c8d7e6f5a4b";
// The terminal's grid of words: five a line, one every 16 columns.
constexpr int kColumns = 80, kRows = 24, kWordsPerLine = 5, kWordColumns = 16;
constexpr const char* kWords[] = {"Save",   "Publish", "Share",  "Settings", "Export", "Import",  "Record",
                                  "Cancel", "Open",    "Close",  "Delete",   "Rename", "Search",  "Filter",
                                  "Upload", "Preview", "Submit", "Refresh",  "Print",  "Connect"};

struct Run {
  int clicks = 0;
  int read_first = 0, kept_at_close = 0, resumed = 0, named = 0;
  double first_cpu_s = 0, resumed_cpu_s = 0, third_cpu_s = 0;
  double first_program_s = 0, resumed_program_s = 0;
  std::string failure;
};

fs::path program() {
  if (const char* other = std::getenv("PALVORO_BENCH_PROGRAM"); other && *other) return other;
  return PALVORO_PROGRAM;
}

// Runs a tool on the bench's display and waits for it.
bool run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& err) {
  const pid_t pid = mcp_process::spawn(argv, env, err);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const fs::path& scratch) {
  const fs::path out = scratch / "out.txt";
  std::string line;
  for (const auto& a : argv) line += "'" + a + "' ";
  std::string assignments;
  for (const auto& e : env)
    if (e.rfind("DISPLAY=", 0) == 0) assignments = e;
  if (std::system(("env " + assignments + " " + line + " > '" + out.string() + "' 2>/dev/null").c_str()) != 0)
    return "";
  return palvoro::test::read_text(out);
}

// The clicks kept with the take (the "click-words.json" under `videos`),
// or with `named` those a name was read for.
int kept_clicks(const fs::path& videos, bool named = false) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(videos, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() != "click-words.json") continue;
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    const auto doc = Json::parse(text.str(), nullptr, false);
    if (!doc.is_object() || !doc.contains("clicks") || !doc["clicks"].is_array()) return 0;
    if (!named) return int(doc["clicks"].size());
    return int(std::count_if(doc["clicks"].begin(), doc["clicks"].end(),
                             [](const Json& c) { return c.is_object() && c.contains("name"); }));
  }
  return 0;
}

// The processor time of the reading threads so far, in seconds (the
// recogniser's threads carry the name of the thread that started them).
double reading_cpu_s(pid_t app) {
  const auto use = bench::thread_use(app);
  const auto it = use.find("read-clicks");
  return it == use.end() ? 0 : it->second.cpu_ms / 1000;
}

struct StopChild {
  pid_t pid = -1;
  ~StopChild() { stop(SIGKILL); }
  void stop(int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

Run reading_in_the_program(int clicks) {
  Run out;
  out.clicks = clicks;
  palvoro::test::TempDir dir("click-words-bench");
  platform::testing::XvfbOptions o;
  o.width = 1920;
  o.height = 1080;
  o.window_manager = true;
  auto server = platform::testing::XvfbServer::start(o);
  if (!server) {
    out.failure = "no private desktop (Xvfb)";
    return out;
  }
  const fs::path root = dir.path();
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  fs::create_directories(root / "data" / "Palvoro");
  const fs::path videos = root / "Videos";
  fs::create_directories(videos);
  settings::Settings s = e2e::quiet_take_settings(videos);
  s.allowed_agents.push_back(*AgentInfo{"bench", "1.0", kToken}.installation_label());
  s.recording_agents = s.allowed_agents;
  palvoro::test::write_text(root / "data" / "Palvoro" / "settings.json", *s.serialize());
  const auto env = [&](std::vector<std::string> extra) {
    extra.push_back("DISPLAY=" + (*server)->display());
    return output_folders::program_environment(root, extra);
  };

  // The terminal, its words in a grid.
  std::string grid;
  for (int row = 0; row + 1 < kRows; ++row) {
    std::string line;
    for (int w = 0; w < kWordsPerLine; ++w) {
      std::string word = kWords[(row * kWordsPerLine + w) % std::size(kWords)];
      word.resize(kWordColumns, ' ');
      line += word;
    }
    grid += line + "\\n";
  }
  StopChild terminal{mcp_process::spawn({"/usr/bin/xterm", "-T", "words", "-geometry",
                                         fmt::format("{}x{}+0+0", kColumns, kRows), "-fa", "DejaVu Sans Mono", "-fs",
                                         "20", "-e", "sh", "-c", "printf '" + grid + "'; exec sleep 3600"},
                                        env({}), root / "xterm.txt")};
  const auto logs = [&](const char* name) {
    const char* log = std::getenv("PALVORO_BENCH_CHILD_LOG");
    return log ? fs::path(log) : root / name;
  };
  StopChild app{mcp_process::spawn({program().string()}, env({}), logs("stderr-1.txt"))};
  if (app.pid <= 0) {
    out.failure = "the program did not start";
    return out;
  }
  const fs::path mcp_program = program().parent_path() / "palvoro-mcp";
  const auto agent_env = env({std::string("PALVORO_AGENT_TOKEN=") + kToken, "PALVORO_AGENT_NO_LAUNCH=1"});
  auto agent = std::make_unique<Mcp>(mcp_program, agent_env, root / "mcp-1.txt");
  if (!agent->initialize("bench")) {
    out.failure = "the agent could not connect";
    return out;
  }
  // Where the terminal's cells are.
  const std::string found = output_of({"xdotool", "search", "--name", "^words$"}, env({}), root);
  const std::string window = found.substr(0, found.find('\n'));
  const std::string geometry = output_of({"xdotool", "getwindowgeometry", "--shell", window}, env({}), root);
  int wx = 0, wy = 0, ww = 0, wh = 0;
  std::istringstream g(geometry);
  for (std::string line; std::getline(g, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const int v = std::atoi(line.c_str() + eq + 1);
    const std::string key = line.substr(0, eq);
    if (key == "X") wx = v;
    if (key == "Y") wy = v;
    if (key == "WIDTH") ww = v;
    if (key == "HEIGHT") wh = v;
  }
  if (window.empty() || ww <= 0 || wh <= 0) {
    out.failure = "the terminal's window was not found";
    return out;
  }
  std::string targets;
  for (int i = 0; i < 100 && targets.find("words") == std::string::npos; ++i) {
    auto listed = agent->call("list_targets", Json::object());
    targets = listed.text + listed.data.dump();
    if (targets.find("words") == std::string::npos) std::this_thread::sleep_for(200ms);
  }
  auto started = agent->call("record_start", {{"window", "words"}, {"countdown", 1}});
  if (started.error) {
    out.failure = "record_start: " + started.text;
    return out;
  }
  std::this_thread::sleep_for(2s);
  const double cell_w = double(ww) / kColumns, cell_h = double(wh) / kRows;
  for (int i = 0; i < clicks; ++i) {
    const int row = (i * 7) % (kRows - 1), word = i % kWordsPerLine;
    const int x = wx + int((word * kWordColumns + 2.5) * cell_w), y = wy + int((row + 0.5) * cell_h);
    if (!run({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, env({}),
             root / "xdotool.txt")) {
      out.failure = "xdotool could not click";
      return out;
    }
    std::this_thread::sleep_for(1s);
  }
  auto stopped = agent->call("record_stop", Json::object(), 60s);
  if (stopped.error) {
    out.failure = "record_stop: " + stopped.text;
    return out;
  }

  // The first open reads until half the clicks are kept, then the program
  // is closed as a person closes it.
  double cpu0 = reading_cpu_s(app.pid), program0 = bench::cpu_ms(app.pid) / 1000;
  double cpu_seen = cpu0, program_seen = program0;
  const auto until = [&](auto done, std::chrono::seconds limit) {
    const auto end = bench::Clock::now() + limit;
    while (bench::Clock::now() < end && !done()) {
      cpu_seen = std::max(cpu_seen, reading_cpu_s(app.pid));
      program_seen = bench::cpu_ms(app.pid) / 1000;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  };
  if (!until([&] { return kept_clicks(videos) >= clicks / 2; }, 300s)) {
    out.failure = fmt::format("the first open kept {} of {} clicks in 300 s", kept_clicks(videos), clicks);
    return out;
  }
  out.read_first = kept_clicks(videos);
  out.first_cpu_s = cpu_seen - cpu0;
  out.first_program_s = program_seen - program0;
  agent.reset();
  app.stop(SIGTERM);
  out.kept_at_close = kept_clicks(videos);

  // Opened again: the rest is read.
  const fs::path project = [&] {
    for (const char* key : {"path", "project"})
      if (stopped.data.contains(key) && stopped.data[key].is_string())
        return fs::path(stopped.data[key].get<std::string>());
    return fs::path();
  }();
  const auto open_again = [&](int n) -> std::string {
    app.pid = mcp_process::spawn({program().string()}, env({}), logs(fmt::format("stderr-{}.txt", n).c_str()));
    agent = std::make_unique<Mcp>(mcp_program, agent_env, root / fmt::format("mcp-{}.txt", n));
    if (!agent->initialize("bench")) return "the agent could not connect";
    // The program answers once its pipe is up.
    for (int i = 0; i < 300 && agent->call("status", Json::object()).error; ++i) std::this_thread::sleep_for(200ms);
    const auto opened = agent->call("open_project", {{"path", project.empty() ? "latest" : project.string()}}, 60s);
    return opened.error ? "open_project: " + opened.text : "";
  };
  if (auto failed = open_again(2); !failed.empty()) {
    out.failure = "the second open: " + failed + " (record_stop said " + stopped.data.dump() + ")";
    return out;
  }
  cpu0 = cpu_seen = 0;
  program0 = bench::cpu_ms(app.pid) / 1000;
  if (!until([&] { return kept_clicks(videos) >= clicks; }, 300s)) {
    out.failure = fmt::format("the second open kept {} of {} clicks in 300 s", kept_clicks(videos), clicks);
    return out;
  }
  // Until the reading thread has ended.
  (void)until([&] { return bench::thread_use(app.pid).count("read-clicks") == 0; }, 30s);
  out.resumed = clicks - out.kept_at_close;
  out.named = kept_clicks(videos, true);
  out.resumed_cpu_s = cpu_seen;
  out.resumed_program_s = program_seen - program0;
  agent.reset();
  app.stop(SIGTERM);

  // And a third time: everything is found kept.
  if (auto failed = open_again(3); !failed.empty()) {
    out.failure = "the third open: " + failed;
    return out;
  }
  cpu_seen = 0;
  const auto settle_end = bench::Clock::now() + 10s;
  (void)until([&] { return bench::Clock::now() >= settle_end; }, 15s);
  out.third_cpu_s = cpu_seen;
  return out;
}

void BM_ReadingClicksOfARecordedTake(benchmark::State& state) {
  const char* count = std::getenv("PALVORO_CLICKS_BENCH_COUNT");
  const int clicks = std::max(4, count ? std::atoi(count) : 40);
  Run r;
  for (auto _ : state) r = reading_in_the_program(clicks);
  if (!r.failure.empty()) {
    state.SkipWithError(r.failure.c_str());
    return;
  }
  state.counters["clicks"] = r.clicks;
  state.counters["named"] = r.named;
  state.counters["kept_at_close"] = r.kept_at_close;
  state.counters["first_cpu_s_per_click"] = r.first_cpu_s / std::max(1, r.read_first);
  state.counters["resumed_clicks"] = r.resumed;
  state.counters["resumed_cpu_s_per_click"] = r.resumed_cpu_s / std::max(1, r.resumed);
  state.counters["third_open_cpu_s"] = r.third_cpu_s;
  state.counters["program_first_cpu_s"] = r.first_program_s;
  state.counters["program_resumed_cpu_s"] = r.resumed_program_s;
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_ReadingClicksOfARecordedTake)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace palvoro::click_words_bench
