// The program's start-up and idle cost, judged from outside on a private X
// display: the time from starting the process to its first presented frame
// (the first damage on one of its windows), and the processor time it uses
// over 10 seconds doing nothing. Each is measured against a small program on
// the same kit and window doing the least (bench/programs/kit_gallery.cpp),
// in the same run.

#include <benchmark/benchmark.h>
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
#include "platform/testing/xvfb_server.h"
#include "recorder/src/recorder.h"
#include "recorder/src/recover.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace palvoro;

// One private display for the whole run, without a window manager, so that
// the programs' windows are the root's own children.
platform::testing::XvfbServer* display() {
  static std::unique_ptr<platform::testing::XvfbServer> server = [] {
    auto s = platform::testing::XvfbServer::start(1920, 1080);
    return s ? std::move(*s) : nullptr;
  }();
  return server.get();
}

fs::path scratch() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/palvoro-startup-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return fs::path(made ? made : "/tmp");
  }();
  return dir;
}

// A program started with its own environment; stopped (SIGTERM, then
// waited for) when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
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
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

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
std::map<std::string, std::string> fresh_env(const fs::path& home) {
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
void write_onboarded(const fs::path& home, const fs::path& videos) {
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  s.output_dir = videos;
  fs::create_directories(home / "data" / "Palvoro");
  std::ofstream(home / "data" / "Palvoro" / "settings.json") << *s.serialize();
  fs::create_directories(videos);
}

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

std::vector<std::string> argv_of(Program p) {
  if (p == Program::Gallery) return {PALVORO_KIT_GALLERY};
  return {PALVORO_PROGRAM};
}

void start_up(benchmark::State& state, Program program) {
  if (!display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    const fs::path home = scratch() / ("start-" + std::to_string(int(program)) + "-" + std::to_string(run++));
    write_onboarded(home, home / "Videos");
    if (program == Program::PalvoroRecovering)
      fs::copy(interrupted_recording(), home / "Videos" / "Recording", fs::copy_options::recursive);
    FirstFrameWatch watch;
    if (!watch.ok()) {
      state.SkipWithError("the display has no damage extension");
      return;
    }
    const auto started = Clock::now();
    Child child(argv_of(program), fresh_env(home));
    auto shown = watch.wait(std::chrono::seconds(60));
    if (!shown) {
      state.SkipWithError("no frame within 60 s");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(*shown - started).count());
  }
}

// Processor time (user and system) of a process so far, in milliseconds.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return double(utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

void idle(benchmark::State& state, Program program, bool hidden) {
  if (!display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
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
    Child child(argv, fresh_env(home));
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

BENCHMARK(BM_StartUp_KitGallery)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_Palvoro)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_PalvoroWithARecordingToRecover)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_KitGallery)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroProjects)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroHidden)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroWelcome)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Idle10s_PalvoroEditor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
