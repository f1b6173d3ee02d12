// What follows Stop, the program driven as a person drives it, on the
// headless GNOME session (mutter, its XWayland) and on a private X desktop
// (openbox): the record shortcut starts and ends a Display take begun with
// the projects screen showing, then one begun with the editor showing. The
// main window steps aside for each take and comes back after Stop: the take
// opens in the editor, and the program goes on answering (a link handed
// over by a second start changes its screen). Then an agent's take of a
// window, begun with the projects screen showing, is answered when it stops.
// The keys reach the program's shortcut through a window of another
// program that holds the keyboard (xlogo), as a person's shortcut reaches
// it from whatever they work in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/src/wire/messages.h"
#include "app/src/settings/settings.h"
#include "app/tests/support/mcp_process.h"
#include "app/tests/end_to_end/outside_checks.h"
#include "app/tests/end_to_end/take_settings.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "platform/testing/wayland_desktop.h"
#include "platform/testing/xvfb_server.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using output_folders::folders;
using output_folders::slurp;
using platform::testing::WaylandDesktop;
using Json = nlohmann::json;

// The agent's installation credential, as its setup gives it.
constexpr const char* kToken = "7c2e0d9a4b1f3e6d8a0c2b4e6f8a1c3e5d7f9b0a2c4e6d8f1a3b5c7e9d0f2a4b";
constexpr const char* kClient = "after-stop-test";

template <class F>
bool eventually(F check, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return check();
}

class AfterStop : public test::TempDirTest {
 protected:
  // The folders; the desktop is the fixture's below.
  void SetUp() override {
    test::TempDirTest::SetUp();
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
    for (const char* program : {"xdotool", "xlogo"})
      if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
    fs::create_directories(scratch());
    fs::create_directories(dir() / "runtime");
    fs::permissions(dir() / "runtime", fs::perms::owner_all);
    fs::create_directories(videos());
  }
  void TearDown() override {
    for (pid_t p : running_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }

  fs::path videos() const { return dir() / "Videos"; }
  fs::path scratch() const { return dir() / "scratch"; }
  fs::path err() const { return dir() / "palvoro-stderr.txt"; }
  // What the program wrote: its standard error, then its log file.
  std::string log() const { return output_folders::program_log(dir(), err()); }

  e2e::ProgramRun xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return e2e::run_bounded(args, scratch(), 10s);
  }
  std::vector<std::string> windows(const std::string& name_pattern) {
    std::istringstream in(xdo({"search", "--onlyvisible", "--name", name_pattern}).out);
    std::vector<std::string> ids;
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
  }
  bool shows(const std::string& name_pattern, std::chrono::milliseconds limit) {
    return eventually([&] { return !windows(name_pattern).empty(); }, limit);
  }

  pid_t spawn(const std::vector<std::string>& args, const fs::path& stderr_file) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = output_folders::program_environment(dir());
    std::vector<char*> envp;
    for (auto& v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0) << args[0];
    posix_spawn_file_actions_destroy(&fa);
    if (pid > 0) running_.push_back(pid);
    return pid;
  }
  // A second start, which hands its arguments to the running copy and ends.
  void hand_over(const std::string& argument) {
    const pid_t pid = spawn({PALVORO_PROGRAM, argument}, dir() / "second-start.txt");
    int status = 0;
    EXPECT_TRUE(eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s))
        << "the second start did not end";
    std::erase(running_, pid);
  }

  settings::Settings base_settings() const {
    settings::Settings s = e2e::quiet_take_settings(videos());
    // The person allowed this agent, and its recordings, before.
    const std::string label = AgentInfo{kClient, "1.0", kToken}.installation_label().value_or(std::string());
    s.allowed_agents = {label};
    s.recording_agents = {label};
    return s;
  }

  // The recordings with a session, and the project folders whose project
  // file is written.
  std::vector<fs::path> recordings() {
    std::vector<fs::path> out;
    for (const fs::path& f : folders(videos(), false))
      if (output_folders::session_count(f) > 0) out.push_back(f);
    return out;
  }
  std::vector<fs::path> projects() {
    std::vector<fs::path> out;
    for (const fs::path& f : folders(videos(), true))
      if (fs::exists(f / "project.json")) out.push_back(f);
    return out;
  }

  // The keyboard goes to the other program's window, then the stop
  // shortcut is pressed there.
  void shortcut() {
    ASSERT_FALSE(xlogo_.empty());
    (void)xdo({"windowactivate", "--sync", xlogo_});
    EXPECT_EQ(xdo({"key", "ctrl+alt+shift+2"}).status, 0);
  }

  // One take: started and stopped with the shortcut; its project opens in
  // the editor, and the program then answers a link that shows the
  // projects screen.
  void take_opens_in_the_editor(std::size_t nth) {
    shortcut();
    ASSERT_TRUE(eventually([&] { return recordings().size() == nth; }, 30s)) << "take " << nth << " did not start\n"
                                                                             << log();
    const fs::path recording = [&] {
      for (const fs::path& r : recordings())
        if (std::find(seen_.begin(), seen_.end(), r) == seen_.end()) return r;
      return fs::path();
    }();
    seen_.push_back(recording);
    // Its first pictures written.
    ASSERT_TRUE(eventually([&] {
      auto m = Metadata::read(recording);
      return m && !m->sessions.empty() && fs::exists(recording / m->sessions.back().dir / std::string(kInitSegmentFile));
    }, 30s)) << "take " << nth << " recorded nothing\n" << log();
    shortcut();
    ASSERT_TRUE(eventually([&] { return projects().size() == nth; }, 90s)) << "take " << nth << " made no project\n"
                                                                           << log();
    fs::path project;
    for (const fs::path& p : projects())
      if (std::find(opened_.begin(), opened_.end(), p) == opened_.end()) project = p;
    opened_.push_back(project);
    const std::string title = "^" + project.stem().string() + " \u2014 Palvoro$";
    EXPECT_TRUE(shows(title, 60s)) << "take " << nth << " did not open in the editor\n" << log();
    // The link is handed over again until it is taken: while the finishing
    // card still shows, links other than those for a recording are not.
    EXPECT_TRUE(eventually([&] {
      hand_over("palvoro://open-projects");
      return shows("^Projects$", 3s);
    }, 30s)) << "the program stopped answering after take " << nth << "\n" << log();
  }

  // A take begun with the projects screen showing, then one begun with the
  // editor showing.
  void two_takes_open_in_the_editor() {
    spawn({"/usr/bin/xlogo", "-geometry", "300x200+40+40"}, dir() / "xlogo.txt");
    ASSERT_TRUE(eventually([&] {
      const auto ids = windows("^xlogo$");
      if (!ids.empty()) xlogo_ = ids.front();
      return !xlogo_.empty();
    }, 30s)) << "xlogo did not show";

    const fs::path data = dir() / "data" / "Palvoro";
    fs::create_directories(data);
    test::write_text(data / "settings.json", *base_settings().serialize());
    (void)spawn({PALVORO_PROGRAM}, err());
    ASSERT_TRUE(shows("^Projects$", 60s)) << log();

    // Begun with the projects screen showing.
    take_opens_in_the_editor(1);
    if (HasFatalFailure()) return;
    // Begun with the editor showing: the first take's project, opened again
    // from the projects screen by a second start.
    hand_over(opened_.front().string());
    ASSERT_TRUE(shows("^" + opened_.front().stem().string() + " \u2014 Palvoro$", 30s)) << log();
    take_opens_in_the_editor(2);
    if (HasFatalFailure()) return;
    // An agent's take of the other program's window, begun with the projects
    // screen showing: record_stop answers, and the take opens in the editor.
    std::vector<std::string> extra{std::string("PALVORO_AGENT_TOKEN=") + kToken, "PALVORO_AGENT_NO_LAUNCH=1"};
    mcp_process::Mcp mcp(fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp",
                         output_folders::program_environment(dir(), extra), dir() / "mcp-stderr.txt");
    ASSERT_TRUE(mcp.started());
    ASSERT_TRUE(mcp.initialize(kClient)) << slurp(dir() / "mcp-stderr.txt");
    auto started = mcp.call("record_start", {{"window", "xlogo"}, {"countdown", 1}}, 60s);
    ASSERT_FALSE(started.error) << started.text << "\n" << log() << slurp(dir() / "mcp-stderr.txt");
    (void)mcp.call("wait", {{"seconds", 1}}, 30s);
    auto stopped = mcp.call("record_stop", Json::object(), 90s);
    ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << log();
    const fs::path take = stopped.data.value("path", std::string());
    EXPECT_TRUE(shows("^" + take.stem().string() + " \u2014 Palvoro$", 60s))
        << "the agent's take did not open in the editor: " << stopped.text << "\n" << log();
  }

  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  std::vector<pid_t> running_;
  std::string xlogo_;
  std::vector<fs::path> seen_, opened_;
};

// On the headless GNOME session, whose window manager need not tell a window
// it brings back that it shows again.
class AfterStopOnWayland : public AfterStop {
 protected:
  void SetUp() override {
    AfterStop::SetUp();
    if (IsSkipped()) return;
    desktop_ = WaylandDesktop::from_environment();
    if (!desktop_) GTEST_SKIP() << WaylandDesktop::skip_message();
    lock_ = desktop_->lock();
    // The program and the desktop tools this test runs are clients of that
    // desktop: its XWayland, its Wayland socket, its session bus.
    env_ = desktop_->enter();
  }
  std::optional<WaylandDesktop> desktop_;
  std::unique_ptr<WaylandDesktop::Lock> lock_;
};

TEST_F(AfterStopOnWayland, TheTakeOpensInTheEditorWhicheverScreenWasOpen) { two_takes_open_in_the_editor(); }

// On a private X desktop with its window manager.
class AfterStopOnX11 : public AfterStop {
 protected:
  void SetUp() override {
    AfterStop::SetUp();
    if (IsSkipped()) return;
    platform::testing::XvfbOptions o;
    o.window_manager = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
    x_ = std::move(*server);
    // An X11 session, whatever the test's own.
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
      env_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
  }
  std::unique_ptr<platform::testing::XvfbServer> x_;
};

TEST_F(AfterStopOnX11, TheTakeOpensInTheEditorWhicheverScreenWasOpen) { two_takes_open_in_the_editor(); }

}  // namespace
}  // namespace palvoro
