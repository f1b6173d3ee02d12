#pragma once
// The program itself started as a person's desktop starts it, under a
// private X server with a window manager and folders of its own, for the
// tests that drive it from outside.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/src/settings/settings.h"
#include "app/tests/support/mcp_process.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "compositor/testing/scene_recording.h"
#include "project/src/document.h"
#include "platform/testing/xvfb_server.h"

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

namespace palvoro::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Program : public test::TempDirTest {
 protected:
  void SetUp() override {
    const auto began = std::chrono::steady_clock::now();
    deadline_ = began + own_time();
    said_at_ = deadline_ + (began + ctest_time() - deadline_) / 2;
    last_word_ = std::thread([this] { last_word(); });
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
    platform::testing::XvfbOptions o = server_options();
    o.window_manager = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
    x_ = std::move(*server);
    fs::create_directories(dir() / "runtime");
    fs::permissions(dir() / "runtime", fs::perms::owner_all);
    fs::create_directories(data());
    write_settings(base_settings());
  }
  settings::Settings base_settings() const {
    settings::Settings s = settings::Settings::defaults();
    s.onboarded = true;
    s.output_dir = dir() / "Videos";
    // The screen alone: the recording does not depend on a sound server.
    s.capture_microphone = false;
    s.capture_system_audio = false;
    s.countdown = false;
    return s;
  }
  void write_settings(const settings::Settings& s) { test::write_text(data() / "settings.json", *s.serialize()); }
  void TearDown() override {
    end_last_word();
    // A failed case shows what the program wrote, whatever its assertions
    // printed.
    if (HasFailure() && !told_silence_) std::cout << "The program's log:\n" << log() << std::endl;
    for (pid_t p : running_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }
  fs::path data() const { return dir() / "data" / "Palvoro"; }
  // What the program wrote: its standard error, then its log file.
  std::string log() const { return output_folders::program_log(dir(), dir() / "stderr.txt"); }

  // The case's own time: CTest ends it after PALVORO_TEST_TIMEOUT seconds
  // (set beside its TIMEOUT where the tests are registered), and every wait
  // here ends a minute before that, so that gtest reports what was waited
  // for, with the program's log, instead of CTest cutting it off blind.
  static std::chrono::seconds ctest_time() {
    const char* given = std::getenv("PALVORO_TEST_TIMEOUT");
    const long seconds = given ? std::strtol(given, nullptr, 10) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 300);
  }
  static std::chrono::seconds own_time() { return std::max(ctest_time() - 60s, ctest_time() / 2); }
  std::chrono::steady_clock::time_point until(std::chrono::seconds limit) const {
    return std::min(std::chrono::steady_clock::now() + limit, deadline_);
  }
  // An agent's palvoro-mcp waits no longer than the case may, and a call of
  // it that gets no answer fails the case there and then, saying which call,
  // with the program's threads and log.
  void watch(mcp_process::Mcp& mcp) {
    mcp.deadline = deadline_;
    mcp.on_silence = [this, &mcp](const std::string& what) { program_silent(what, mcp.pid()); };
  }
  // Said once: the program is ended after it, so that the calls after it
  // fail at once instead of each waiting out its bound.
  void program_silent(const std::string& what, pid_t mcp) {
    if (told_silence_) return;
    told_silence_ = true;
    std::string stacks;
    for (pid_t p : running_)
      if (process_name(p) == "Palvoro") stacks += thread_stacks(p);
    if (mcp > 0) stacks += "palvoro-mcp: " + thread_stacks(mcp);
    ADD_FAILURE() << what << "\n"
                  << stacks << "The program's log:\n"
                  << log() << "palvoro-mcp's log:\n"
                  << output_folders::slurp(dir() / "mcp-stderr.txt");
    for (pid_t p : running_) ::kill(p, SIGKILL);
  }
  static std::string process_name(pid_t pid) {
    std::string name = output_folders::slurp(fs::path("/proc") / std::to_string(pid) / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  // Each thread of `pid` by name and what it waits in; with gdb installed,
  // their stacks too (a few seconds each; bounded, so that they fit in the
  // time left before CTest's end).
  std::string thread_stacks(pid_t pid) const {
    const fs::path task = fs::path("/proc") / std::to_string(pid) / "task";
    std::string out = "Threads of " + std::to_string(pid) + " (name, state, waiting in):\n";
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(task, ec)) {
      std::string name = output_folders::slurp(t.path() / "comm"), stat = output_folders::slurp(t.path() / "stat");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      // The state follows the name's closing parenthesis.
      const auto close = stat.rfind(')');
      const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
      out += "  " + t.path().filename().string() + " " + name + " " + state + " " +
             output_folders::slurp(t.path() / "wchan") + "\n";
    }
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) return out;
    const fs::path bt = dir() / ("stacks-" + std::to_string(pid) + ".txt");
    const std::string gdb = "timeout -s KILL 15 gdb -p " + std::to_string(pid) +
                            " -batch -nx -iex 'set print thread-events off' -ex 'set pagination off' -ex 'thread apply all bt 24' > '" + bt.string() +
                            "' 2>&1";
    (void)std::system(gdb.c_str());
    return out + output_folders::slurp(bt);
  }
  virtual platform::testing::XvfbOptions server_options() const { return {}; }

  std::vector<std::string> env() const { return output_folders::program_environment(dir(), extra_env_); }

  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), PALVORO_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto e = env();
    std::vector<char*> envp;
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (dir() / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    EXPECT_EQ(::posix_spawn(&pid, PALVORO_PROGRAM, &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    running_.push_back(pid);
    return pid;
  }

  // The exit status, or -1 when it did not end within `limit`.
  int wait_exit(pid_t pid, std::chrono::seconds limit) {
    const auto end = until(limit);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(running_, pid);
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  // Waits for `check`, at most `limit`.
  template <class F>
  bool eventually(F check, std::chrono::seconds limit = 20s) {
    const auto end = until(limit);
    while (std::chrono::steady_clock::now() < end) {
      if (check()) return true;
      std::this_thread::sleep_for(25ms);
    }
    return check();
  }

  // The program started on a one-second project "Alpha" whose recording
  // plays, writing what it shows to `access`; returns once the editor's
  // window shows (or the wait ran out).
  pid_t start_on_project(const fs::path& access) {
    const fs::path project = dir() / "Videos" / "Alpha.palvoro";
    EXPECT_TRUE(test::write_scene_recording(project / "recording", 320, 180, 30, 30));
    EXPECT_TRUE(Project::save(Project::create(project / "recording", 1000, {}), project));
    extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
    const pid_t app = start({project.string()});
    eventually([&] { return running_copy_ready() && named("Alpha") > 0; }, 30s);
    return app;
  }

  // Window ids of the class "palvoro"; with `visible` only mapped ones.
  // The first of the program's shown windows, "" when none shows.
  std::string first_window() {
    std::istringstream ids(windows(true));
    std::string window;
    ids >> window;
    return window;
  }
  std::string windows(bool visible) {
    const fs::path out = dir() / "xdotool.txt";
    std::vector<std::string> args{"sh", "-c", std::string("xdotool search ") + (visible ? "--onlyvisible " : "") +
                                                  "--class palvoro > '" + out.string() + "' 2>/dev/null; true"};
    (void)x_->run(args);
    return fs::exists(out) ? test::read_text(out) : std::string();
  }

  // The running copy listens for second starts and has built its window;
  // a copy that shows its window has set up its shortcuts before.
  bool running_copy_ready(bool shown = true) {
    return fs::exists(dir() / "runtime" / "palvoro-instance") && !windows(shown).empty();
  }

  // Visible windows whose name matches the pattern, counted.
  std::size_t named(const std::string& pattern) {
    const fs::path out = dir() / "named.txt";
    (void)x_->run({"sh", "-c", "xdotool search --onlyvisible --name '" + pattern + "' > '" + out.string() +
                                   "' 2>/dev/null; true"});
    std::istringstream in(fs::exists(out) ? test::read_text(out) : std::string());
    std::size_t n = 0;
    for (std::string id; in >> id;) ++n;
    return n;
  }

  // The main window found by its title (the program has small windows of
  // its own too) takes the keyboard, as the window manager gives it.
  ::testing::AssertionResult give_keyboard_to(const std::string& title) {
    const fs::path ids = dir() / "keyboard-window.txt";
    (void)x_->run({"sh", "-c", "xdotool search --onlyvisible --name '" + title + "' > '" + ids.string() + "' 2>/dev/null; true"});
    std::string window;
    std::istringstream(test::read_text(ids)) >> window;
    if (window.empty()) return ::testing::AssertionFailure() << "no window " << title << "\n" << windows(true);
    (void)x_->run({"xdotool", "windowactivate", "--sync", window});
    const fs::path focus = dir() / "focus.txt";
    if (!test::eventually([&] {
          (void)x_->run({"sh", "-c", "xdotool getwindowfocus > '" + focus.string() + "' 2>/dev/null; true"});
          return test::read_text(focus).find(window) == 0;
        }, 10s))
      return ::testing::AssertionFailure() << "the window never took the keyboard";
    return ::testing::AssertionSuccess();
  }

  // The X input focus is on the window the window manager names active,
  // and that is one of the program's: its keys go where a person sees the
  // front.
  bool keyboard_on_active_program_window() {
    const fs::path out = dir() / "active-focus.txt";
    (void)x_->run({"sh", "-c", "{ xdotool getactivewindow; xdotool getwindowfocus; } > '" + out.string() +
                                   "' 2>/dev/null; true"});
    std::istringstream in(test::read_text(out));
    std::string active, focus;
    in >> active >> focus;
    if (active.empty() || active != focus) return false;
    std::istringstream ours(windows(true));
    for (std::string id; ours >> id;)
      if (id == active) return true;
    return false;
  }

  // With PALVORO_TEST_PICTURES naming a folder, a picture of the whole
  // desktop there, to look at.
  void picture(const std::string& name) {
    const char* folder = std::getenv("PALVORO_TEST_PICTURES");
    if (!folder || !*folder) return;
    const fs::path xwd = dir() / (name + ".xwd");
    (void)x_->run({"xwd", "-root", "-silent", "-out", xwd.string()});
    (void)x_->run({"ffmpeg", "-v", "error", "-y", "-i", xwd.string(), (fs::path(folder) / (name + ".png")).string()});
  }

  // Whatever the case is held in once its own time is over (a wait of the
  // test's with no bound, a tool that never ends), it says so halfway to
  // CTest's end of it: the stacks of the case and of the programs it
  // started, and the program's log.
  void last_word() {
    std::unique_lock lock(last_word_mutex_);
    if (last_word_cv_.wait_until(lock, said_at_, [this] { return last_word_done_; })) return;
    // Each part is written as it is known, the log first: CTest may end the
    // case before the stacks are all read.
    std::cout << "The case is still running past its own time, "
              << std::chrono::duration_cast<std::chrono::seconds>(said_at_ - deadline_).count()
              << " s before CTest ends it.\nThe program's log:\n"
              << log() << std::endl;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
      std::istringstream children(output_folders::slurp(task.path() / "children"));
      for (pid_t child; children >> child;) {
        const std::string name = process_name(child);
        if (name == "Palvoro" || name == "palvoro-mcp") std::cout << name << ": " << thread_stacks(child) << std::flush;
      }
    }
    std::cout << "The case: " << thread_stacks(::getpid()) << std::endl;
  }
  void end_last_word() {
    if (!last_word_.joinable()) return;
    {
      std::lock_guard lock(last_word_mutex_);
      last_word_done_ = true;
    }
    last_word_cv_.notify_all();
    last_word_.join();
  }
  ~Program() override { end_last_word(); }

  std::unique_ptr<platform::testing::XvfbServer> x_;
  std::vector<pid_t> running_;
  std::vector<std::string> extra_env_;
  std::chrono::steady_clock::time_point deadline_, said_at_;
  bool told_silence_ = false;
  std::thread last_word_;
  std::mutex last_word_mutex_;
  std::condition_variable last_word_cv_;
  bool last_word_done_ = false;
};

}  // namespace palvoro::app
