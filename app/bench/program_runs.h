#pragma once
// What the benchmarks that start the program share: one private X display,
// a scratch folder, a started program with its own environment, the first
// frame it presents, and its processor time and memory read from /proc.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/src/settings/settings.h"
#include "base/testing/process_time.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits up to `limit` for a line of `log` that begins with `start`; the line.
inline std::optional<std::string> log_line(const fs::path& log, const std::string& start,
                                           std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(start, 0) == 0) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// What the program's log says of a play as it ends: frames shown and
// skipped, programs linked on the preview's device while playing, and ms
// from Play to its first frame on the stage.
struct PlayCounts {
  double shown = 0, skipped = 0, linked = 0, first_ms = 0;
};

// Waits up to `limit` for the log's summary of a play; none when it never
// came or does not read as one.
inline std::optional<PlayCounts> play_counts(const fs::path& log, std::chrono::seconds limit) {
  const auto line = log_line(log, "editor: the preview played ", limit);
  PlayCounts c;
  if (!line || std::sscanf(line->c_str(),
                           "editor: the preview played %lf frames, %lf skipped, %lf programs linked on its device; the "
                           "first showed %lf ms after Play",
                           &c.shown, &c.skipped, &c.linked, &c.first_ms) != 4)
    return std::nullopt;
  return c;
}

// One private display for the whole run, without a window manager, so that
// the programs' windows are the root's own children.
inline platform::testing::XvfbServer* private_display() {
  static std::unique_ptr<platform::testing::XvfbServer> server = [] {
    auto s = platform::testing::XvfbServer::start(1920, 1080);
    return s ? std::move(*s) : nullptr;
  }();
  return server.get();
}

inline fs::path scratch() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/palvoro-app-bench-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return fs::path(made ? made : "/tmp");
  }();
  return dir;
}

// A program started with its own environment; stopped (SIGTERM, then
// waited for) when the object goes. Its standard error goes to `log` when
// given, else where PALVORO_BENCH_CHILD_LOG says.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const fs::path& log = {}) {
    std::vector<std::string> envs;
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const char* child_log = std::getenv("PALVORO_BENCH_CHILD_LOG");
    const std::string err = !log.empty() ? log.string() : child_log ? child_log : "/dev/null";
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (::posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the program to end by itself; whether it did.
  bool wait_exit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      else if (std::chrono::steady_clock::now() >= until) return false;
      else ::usleep(10'000);
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
};

// Watches the root for new windows and reports the first damage on any of
// them: the first frame a program presents.
class FirstFrameWatch {
 public:
  FirstFrameWatch() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!ext || !ext->present) return;
    damage_event_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    xcb_flush(c_);
    ok_ = true;
  }
  ~FirstFrameWatch() { xcb_disconnect(c_); }
  bool ok() const { return ok_; }

  // Waits up to `limit` for the first damage; the instant it arrived.
  std::optional<Clock::time_point> wait(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    while (Clock::now() < deadline) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
        const uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
          auto* cn = reinterpret_cast<xcb_create_notify_event_t*>(ev);
          // Reported once per window, from its first drawing on.
          const xcb_damage_damage_t d = xcb_generate_id(c_);
          xcb_damage_create(c_, d, cn->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
          xcb_flush(c_);
        } else if (type == damage_event_) {
          const auto now = Clock::now();
          free(ev);
          return now;
        }
        free(ev);
      }
      if (xcb_connection_has_error(c_)) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ::poll(&p, 1, int(std::max<long long>(left, 1)));
    }
    return std::nullopt;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  uint8_t damage_event_ = 0;
  bool ok_ = false;
};

// The environment of one start: the private display and a fresh data folder.
inline std::map<std::string, std::string> fresh_env(const fs::path& home) {
  fs::create_directories(home / "run");
  ::chmod((home / "run").c_str(), 0700);
  std::map<std::string, std::string> env;
  env["DISPLAY"] = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  env["HOME"] = home.string();
  env["APPDATA"] = (home / "data").string();
  env["LOCALAPPDATA"] = (home / "local").string();
  env["USERPROFILE"] = home.string();
  env["XDG_RUNTIME_DIR"] = (home / "run").string();
  env["PATH"] = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  return env;
}

// A data folder whose settings say the guide is done; recordings in `videos`.
inline void write_onboarded(const fs::path& home, const fs::path& videos) {
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  s.output_dir = videos;
  fs::create_directories(home / "data" / "Palvoro");
  std::ofstream(home / "data" / "Palvoro" / "settings.json") << *s.serialize();
  fs::create_directories(videos);
}

// Processor time (user and system) of a process so far, in milliseconds.
inline double cpu_ms(pid_t pid) {
  const auto t = test::process_time("/proc/" + std::to_string(pid) + "/stat");
  return t ? t->cpu_s * 1000.0 : 0;
}

// Minor page faults of a process so far.
inline double minor_faults(pid_t pid) {
  const auto t = test::process_time("/proc/" + std::to_string(pid) + "/stat");
  return t ? double(t->minor_faults) : 0;
}

inline double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// The resident memory of a process now, in megabytes.
// Each thread's name, processor time and wake-ups (voluntary and forced
// context switches), summed over the threads of one name: the threads of a
// program at one moment, for a breakdown over a stretch of time.
struct ThreadUse {
  double cpu_ms = 0;
  long long switches = 0;
  int count = 0;
};
inline std::map<std::string, ThreadUse> thread_use(pid_t pid) {
  std::map<std::string, ThreadUse> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const auto t = test::process_time(task.path() / "stat");
    if (!t) continue;
    ThreadUse& u = out[t->name];
    u.cpu_ms += t->cpu_s * 1000.0;
    ++u.count;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon);
      if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches")
        u.switches += std::atoll(line.c_str() + colon + 1);
    }
  }
  return out;
}

// What each kind of thread spent between two readings, largest first, one
// line each: "name ×count: cpu ms, switches".
inline std::string thread_use_between(const std::map<std::string, ThreadUse>& before,
                                      const std::map<std::string, ThreadUse>& after) {
  std::vector<std::pair<std::string, ThreadUse>> rows;
  for (const auto& [name, a] : after) {
    ThreadUse d = a;
    if (auto b = before.find(name); b != before.end()) {
      d.cpu_ms -= b->second.cpu_ms;
      d.switches -= b->second.switches;
    }
    rows.emplace_back(name, d);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.second.cpu_ms > y.second.cpu_ms; });
  std::ostringstream text;
  for (const auto& [name, d] : rows) {
    if (d.cpu_ms < 1 && d.switches < 10) continue;
    text << "  " << name << " x" << d.count << ": " << long(d.cpu_ms) << " ms, " << d.switches << " switches\n";
  }
  return text.str();
}

inline double resident_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace palvoro::bench
