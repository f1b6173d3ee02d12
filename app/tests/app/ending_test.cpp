// The program's end and an editor's close, while work behind the window is
// inside a step nothing can interrupt (a driver's compile, a recognition):
// the test hook PALVORO_TEST_HELD_STEPS holds such a step for a minute. The
// window keeps answering, and the program ends within a few seconds with
// the person's work kept, instead of after the held step. The end comes as
// soon once the sockets it listens on are gone.

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/app/program_fixture.h"
#include "app/tests/support/mcp_process.h"
#include "app/tests/support/window_ping.h"
#include "base/testing/output_folders.h"

namespace palvoro::app {
namespace {

using Clock = std::chrono::steady_clock;

// Far below the held step's minute, and above what a loaded machine needs
// to finish a take and end (1.5–3 s with others of these tests beside it):
// a bound on a hang, not on speed.
constexpr auto kEndsWithin = 10s;

class HeldWork : public Program {
 protected:
  std::string log() { return test::read_text(dir() / "stderr.txt"); }
  void hold(const std::string& steps) { extra_env_.push_back("PALVORO_TEST_HELD_STEPS=" + steps); }
  // The held step of `job` has begun.
  bool holding(const std::string& job) {
    return log().find("test hook: holding a step of " + job + "\n") != std::string::npos;
  }
  // Sends SIGTERM; the exit status, or -1 when it did not end in time.
  int end_with_sigterm(pid_t app, std::chrono::milliseconds& took) {
    const auto sent = Clock::now();
    ::kill(app, SIGTERM);
    const int status = wait_exit(app, kEndsWithin);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    return status;
  }
  fs::path make_project(const std::string& name) {
    const fs::path project = dir() / "Videos" / (name + ".palvoro");
    EXPECT_TRUE(test::write_scene_recording(project / "recording", 320, 180, 30, 30));
    EXPECT_TRUE(Project::save(Project::create(project / "recording", 1000, {}), project));
    return project;
  }
};

// A preview whose build is inside the driver's compile, whose worker is
// inside a frame's draw, or whose decoder is inside a picture, while a take
// runs from the editor: SIGTERM finishes the take into a project and ends
// the program without waiting for any of them.
TEST_F(HeldWork, SigtermMidTakeEndsSoonWhileThePreviewsWorkerIsHeld) {
  const fs::path out = dir() / "Videos";
  for (const std::string job : {"preview-build", "preview-draw", "decode"}) {
    SCOPED_TRACE(job);
    extra_env_.clear();
    hold(job);
    fs::remove_all(out);
    const pid_t app = start_on_project(dir() / ("access-" + job + ".txt"));
    ASSERT_TRUE(eventually([&] { return holding(job); }, 60s)) << log();
    ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
    ASSERT_TRUE(eventually([&] { return output_folders::some_recording_has_session(out); }, 30s)) << log();
    const std::size_t projects_before = output_folders::folders(out, true).size();

    std::chrono::milliseconds took{};
    EXPECT_EQ(end_with_sigterm(app, took), 0) << "still running " << took.count() << " ms after SIGTERM\n" << log();
    std::cout << job << ": ended " << took.count() << " ms after SIGTERM\n";
    // The take became a project of its own beside the one that was open.
    const auto projects = output_folders::folders(out, true);
    EXPECT_EQ(projects.size(), projects_before + 1) << log();
    for (const fs::path& p : projects) EXPECT_TRUE(fs::exists(p / "project.json")) << p;
  }
}

// Where the projects screen shows the card named `name` (x y width height,
// in the window's pixels), from the program's accessibility log.
std::optional<std::array<int, 4>> card_on_screen(const fs::path& access, const std::string& name) {
  if (!fs::exists(access)) return std::nullopt;
  std::istringstream in(test::read_text(access));
  for (std::string line; std::getline(in, line);) {
    const std::string head = "button\t" + name + "\t";
    if (line.rfind(head, 0) != 0) continue;
    std::istringstream cols(line.substr(head.size()));
    std::string value, rect;
    if (!std::getline(cols, value, '\t') || !std::getline(cols, rect, '\t')) continue;
    std::array<int, 4> r{};
    std::istringstream(rect) >> r[0] >> r[1] >> r[2] >> r[3];
    return r;
  }
  return std::nullopt;
}

// On the projects screen the driver's code is prepared behind the window
// once the person moves toward a project (its card under the pointer), not
// before; SIGTERM while it compiles does not wait for it. A start on a
// project never prepares it: that project's preview prepares its own.
TEST_F(HeldWork, TheDriverCodePreparationRunsOnlyFromTheProjectsScreenAndNeverHoldsTheEnd) {
  const fs::path project = make_project("Alpha");
  settings::Settings s = base_settings();
  settings::push_recent(s.recent, project);
  write_settings(s);
  const fs::path access = dir() / "access-projects.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  hold("driver-code");
  pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready() && card_on_screen(access, "Alpha"); }, 60s)) << log();
  const std::string window = first_window();
  ASSERT_FALSE(window.empty());
  // The pointer over the screen's top bar, away from the cards.
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, "8", "8"}));
  ASSERT_TRUE(eventually([&] { return log().find("the driver's code is prepared once a project is approached") !=
                                      std::string::npos; }, 60s))
      << log();
  EXPECT_FALSE(holding("driver-code")) << "the driver's code was prepared before any project was approached\n" << log();
  const auto card = card_on_screen(access, "Alpha");
  ASSERT_TRUE(card);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string((*card)[0] + (*card)[2] / 2),
                       std::to_string((*card)[1] + (*card)[3] / 3)}));
  ASSERT_TRUE(eventually([&] { return holding("driver-code"); }, 60s)) << log();
  std::chrono::milliseconds took{};
  EXPECT_EQ(end_with_sigterm(app, took), 0) << "still running " << took.count() << " ms after SIGTERM\n" << log();
  std::cout << "driver-code: ended " << took.count() << " ms after SIGTERM\n";

  fs::remove(dir() / "stderr.txt");
  extra_env_.clear();
  write_settings(base_settings());
  hold("driver-code,preview-build");
  app = start_on_project(dir() / "access.txt");
  // By the time the preview's build is held, the program has decided.
  ASSERT_TRUE(eventually([&] { return holding("preview-build"); }, 60s)) << log();
  EXPECT_EQ(end_with_sigterm(app, took), 0) << log();
  EXPECT_FALSE(holding("driver-code")) << "a start on a project prepared the driver's code\n" << log();
}

// A take with a click, stopped: it opens in the editor, which reads the
// words under the click behind the window. SIGTERM while that reading is
// held ends the program without it.
TEST_F(HeldWork, SigtermWhileATakesClicksAreReadEndsSoon) {
  if (std::system("command -v xlogo >/dev/null") != 0) GTEST_SKIP() << "xlogo is not installed (scripts/deps installs it)";
  hold("read-clicks");
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const auto says = [&](const std::string& words) {
    return fs::exists(access) && test::read_text(access).find(words) != std::string::npos;
  };
  const fs::path out = dir() / "Videos";
  // A window that names nothing under the pointer, so that its click is one
  // the editor reads the words of (one on our own window is described).
  const pid_t logo = mcp_process::spawn({"/usr/bin/xlogo", "-geometry", "300x240+1200+300"}, env(), dir() / "xlogo.txt");
  ASSERT_GT(logo, 0);
  running_.push_back(logo);
  ASSERT_TRUE(eventually([&] { return named("^xlogo$") > 0; }, 30s));
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << log();
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return output_folders::some_recording_has_session(out); }, 30s)) << log();
  // A click during the take, for the editor to read the words under: pressed
  // again until the take's events hold it (the recorder's input may start a
  // moment after its first picture on a loaded machine).
  const auto clicked = [&] {
    for (const fs::path& f : output_folders::folders(out, false))
      for (const auto& e : fs::recursive_directory_iterator(f, fs::directory_options::skip_permission_denied))
        if (e.path().filename() == "events.ndjson" &&
            test::read_text(e.path()).find("\"mouseDown\"") != std::string::npos)
          return true;
    return false;
  };
  ASSERT_TRUE(eventually([&] {
    (void)x_->run({"xdotool", "mousemove", "1350", "420", "click", "1"});
    return eventually(clicked, 2s);
  }, 60s)) << log();
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  // The words under the take's clicks are read when something asks for the
  // callouts they make: here the person, by the palette's command, unless
  // the program asked already.
  if (!eventually([&] { return holding("read-clicks"); }, 0s)) {
    ASSERT_TRUE(eventually([&] { return named("^Recording ") > 0; }, 60s)) << log();
    ASSERT_TRUE(give_keyboard_to("^Recording "));
    ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+k"}));
    ASSERT_TRUE(eventually([&] { return says("Search actions and settings"); }, 30s)) << log();
    ASSERT_TRUE(x_->run({"xdotool", "type", "callouts for my clicks"}));
    // The query field holds the words (the list shows the command's title
    // from the start).
    ASSERT_TRUE(eventually([&] { return says("\tcallouts for my clicks\t"); }, 30s)) << log();
    ASSERT_TRUE(x_->run({"xdotool", "key", "Return"}));
  }
  ASSERT_TRUE(eventually([&] { return holding("read-clicks"); }, 60s))
      << log() << "the window shows:\n"
      << (fs::exists(access) ? test::read_text(access) : std::string());

  std::chrono::milliseconds took{};
  EXPECT_EQ(end_with_sigterm(app, took), 0) << "still running " << took.count() << " ms after SIGTERM\n" << log();
  std::cout << "read-clicks: ended " << took.count() << " ms after SIGTERM\n";
  const auto projects = output_folders::folders(out, true);
  ASSERT_EQ(projects.size(), 1u) << log();
  EXPECT_TRUE(fs::exists(projects[0] / "project.json"));
}

// Another project opened while the preview's build is held, its frame
// worker is inside a draw (the player and its decoders held with it), or a
// decoder is inside a picture: the editor that goes hands its preview over
// instead of joining it, so the window goes on answering and the second
// project shows.
TEST_F(HeldWork, AnEditorClosedWhileItsPreviewIsHeldNeverHoldsTheWindow) {
  for (const std::string job : {"preview-build", "preview-draw", "decode"}) {
    SCOPED_TRACE(job);
    extra_env_.clear();
    hold(job);
    fs::remove_all(dir() / "Videos");
    const fs::path beta = make_project("Beta");
    const pid_t app = start_on_project(dir() / ("access-" + job + ".txt"));
    ASSERT_TRUE(eventually([&] { return holding(job); }, 60s)) << log();
    window_ping::Pinger ping(x_->display(), app);
    ASSERT_TRUE(ping.found()) << log();
    ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
    ping.reset();

    const pid_t second = start({beta.string()});
    EXPECT_EQ(wait_exit(second, 10s), 0);
    ASSERT_TRUE(eventually([&] { return named("Beta") > 0; }, 30s)) << log();
    ASSERT_TRUE(eventually([&] { return ping.answered() > 3; }, 30s));
    // Frames on a loaded machine take a while; the held step a minute.
    EXPECT_LT(ping.longest(), 5s) << log();
    std::cout << job << ": longest wait for the window while the editor changed: " << ping.longest().count()
              << " ms\n";

    std::chrono::milliseconds took{};
    EXPECT_EQ(end_with_sigterm(app, took), 0) << "still running " << took.count() << " ms after SIGTERM\n" << log();
  }
}

// At a logout the session's runtime folder goes, and with it the agent
// socket and the socket for second starts: SIGTERM then still ends the
// program soon, whether the agent socket alone or the whole folder went.
TEST_F(HeldWork, SigtermAfterTheSocketsOrTheirFolderWentEndsSoon) {
  const fs::path runtime = dir() / "runtime";
  const fs::path socket = runtime / "agent.sock";
  extra_env_.push_back("PALVORO_AGENT_SOCKET=" + socket.string());
  for (const bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "the runtime folder removed" : "the agent socket removed");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const pid_t app = start({});
    ASSERT_TRUE(eventually([&] { return running_copy_ready() && fs::exists(socket); }, 30s)) << log();
    if (whole_folder) {
      fs::remove_all(runtime);
    } else {
      fs::remove(socket);
    }
    std::chrono::milliseconds took{};
    EXPECT_EQ(end_with_sigterm(app, took), 0) << "still running " << took.count() << " ms after SIGTERM\n" << log();
  }
}

}  // namespace
}  // namespace palvoro::app
