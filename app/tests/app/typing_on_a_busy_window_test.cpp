// Words typed right after T, with every frame of the program held back as
// on a busy machine: each word lands in the new note and no letter of them
// runs as an editor command, typed fast or slowly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/tests/app/program_fixture.h"

namespace palvoro::app {
namespace {

class TypingOnABusyWindow : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool"})
      if (!x_->run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}).has_value())
        GTEST_SKIP() << tool << " is missing";
    // Every frame waits 100 to 300 ms before it is built.
    extra_env_.push_back("PALVORO_TEST_FRAME_DELAY_MS=100-300");
  }
  bool xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return x_->run(args).has_value();
  }
  std::string stderr_text() const { return output_folders::slurp(dir() / "stderr.txt"); }
  // The program's threads all on one core of those this test may use,
  // beside three loops that keep that core busy: its window thread and
  // the preview's worker get a fraction of it, as on a loaded machine.
  void pin_to_a_busy_core(pid_t app) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int core = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &allowed)) core = c;
    if (core < 0) return;
    const std::string on = std::to_string(core);
    // Each of the program's threads by itself: threads come and go while
    // they are set (a whole-process taskset fails on one that has just
    // ended), so the pass is made again until it meets no thread it had not
    // already pinned; a thread made after that inherits its maker's core.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    std::set<pid_t> pinned;
    for (bool met_new = true; met_new;) {
      met_new = false;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fs::path("/proc") / std::to_string(app) / "task", ec)) {
        const pid_t tid = pid_t(std::stol(e.path().filename().string()));
        if (pinned.count(tid)) continue;
        met_new = true;
        if (::sched_setaffinity(tid, sizeof one, &one) != 0 && errno != ESRCH) FAIL() << "thread " << tid << ": " << std::strerror(errno);
        pinned.insert(tid);
      }
      ASSERT_FALSE(ec) << ec.message();
      ASSERT_FALSE(pinned.empty());
    }
    for (int i = 0; i < 3; ++i) {
      std::vector<std::string> args{"/usr/bin/taskset", "-c", on, "/bin/sh", "-c", "while :; do :; done"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
      running_.push_back(pid);
    }
  }
};

TEST_F(TypingOnABusyWindow, WordsTypedAfterTAllLandInTheNoteAndRunNoCommand) {
  const fs::path access = dir() / "access.txt";
  const pid_t app = start_on_project(access);
  const std::string window = first_window();
  ASSERT_FALSE(window.empty()) << stderr_text();
  pin_to_a_busy_core(app);
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  const auto saved = [&] { return Project::load(project); };
  const auto what_was_saved = [&] {
    const auto p = saved();
    if (!p) return std::string("no project");
    std::string out = std::to_string(p->slices.size()) + " clips, " + std::to_string(p->markers.size()) + " markers, notes:";
    for (const Callout& c : p->callouts) out += " \"" + c.text + "\"";
    return out;
  };
  const auto before = saved();
  ASSERT_TRUE(before);
  const std::size_t slices = before->slices.size();
  const std::string words = "List the files Then Check";
  std::size_t notes = 0;
  for (const char* delay : {"5", "70"}) {
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE(std::string(delay) + " ms a key, run " + std::to_string(run + 1));
      ASSERT_TRUE(xdo({"windowactivate", "--sync", window}));
      // T and the words at once, without waiting for the note's box.
      ASSERT_TRUE(xdo({"key", "t", "type", "--delay", delay, words}));
      // The words end with Escape (the note keeps them) and are saved.
      ASSERT_TRUE(xdo({"key", "Escape", "ctrl+s"}));
      ++notes;
      ASSERT_TRUE(eventually([&] {
        const auto p = saved();
        return p && p->callouts.size() == notes && !p->callouts.back().text.empty() &&
               p->callouts.back().text.size() >= words.size();
      }, 60s)) << "the note was not saved with its words: " << what_was_saved() << "\n" << stderr_text();
      const auto p = saved();
      ASSERT_TRUE(p);
      EXPECT_EQ(p->callouts.back().text, words);
      EXPECT_EQ(p->slices.size(), slices) << "a split (c) or a hold (h) was made";
      EXPECT_TRUE(p->markers.empty()) << "a marker (m) was added";
      if (HasFailure()) break;
    }
  }
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 60s), 0);
}

}  // namespace
}  // namespace palvoro::app
