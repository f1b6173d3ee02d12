// The first-run guide's permissions page, as the program shows it on the
// tests' Wayland desktop (headless GNOME, the program's windows through
// XWayland), where this machine has no input device at all: the keys row
// says it is off and what a take records without it, and its one button
// hands the grant to pkexec. pkexec is a stand-in here that records its
// argument vector and, as the installed rule would, lets the input devices
// be read; the row then says On without a restart.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/src/settings/settings.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "platform/testing/wayland_desktop.h"

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using output_folders::slurp;

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

class GuideOnWayland : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
    desktop_ = platform::testing::WaylandDesktop::from_environment();
    if (!desktop_) GTEST_SKIP() << platform::testing::WaylandDesktop::skip_message();
    for (const char* tool : {"xdotool", "xwininfo", "xwd", "ffmpeg"})
      if (!have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    lock_ = desktop_->lock();
    env_ = desktop_->enter();
    fs::create_directories(dir() / "runtime");
    fs::permissions(dir() / "runtime", fs::perms::owner_all);
    fs::create_directories(dir() / "scratch");
    const char* keep = std::getenv("PALVORO_TEST_PICTURES");
    pictures_ = keep && *keep ? fs::path(keep) : dir() / "pictures";
    fs::create_directories(pictures_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  static bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
  }

  // A desktop tool's standard output ("" when it failed).
  std::string tool(const std::string& command) {
    const fs::path out = dir() / "scratch" / "tool.txt";
    const int rc = std::system((command + " > '" + out.string() + "' 2>/dev/null").c_str());
    return rc == 0 ? slurp(out) : std::string();
  }

  template <class F>
  static bool eventually(F check, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (check()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return check();
  }

  void start(const std::vector<std::string>& extra) {
    std::vector<std::string> args{PALVORO_PROGRAM};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = output_folders::program_environment(dir(), extra);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (dir() / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
  }

  // The window's place on the desktop and its size. The desktop frames
  // it, and xwininfo says where its contents are (xdotool adds the frame's
  // offset twice).
  std::optional<Box> window(const std::string& name) {
    std::istringstream ids(tool("xdotool search --onlyvisible --name '" + name + "'"));
    std::string id;
    if (!(ids >> id)) return std::nullopt;
    window_id_ = id;
    std::istringstream info(tool("xwininfo -id " + id));
    Box b;
    for (std::string line; std::getline(info, line);) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const int v = std::atoi(line.c_str() + colon + 1);
      if (line.find("Absolute upper-left X") != std::string::npos) b.x = v;
      if (line.find("Absolute upper-left Y") != std::string::npos) b.y = v;
      if (line.find("  Width") == 0) b.width = v;
      if (line.find("  Height") == 0) b.height = v;
    }
    if (b.width <= 1) return std::nullopt;
    return b;
  }

  // A control the program drew, from its accessibility records (role,
  // label, value, box, states a line): its value and box.
  struct Control {
    std::string value;
    Box box;
  };
  std::optional<Control> control(const std::string& label) {
    std::istringstream lines(slurp(access_));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream in(line);
      for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
      if (fields.size() < 4 || fields[1] != label) continue;
      Control c;
      c.value = fields[2];
      std::istringstream box(fields[3]);
      box >> c.box.x >> c.box.y >> c.box.width >> c.box.height;
      if (c.box.width > 0) return c;
    }
    return std::nullopt;
  }

  // A click as a person gives it: the pointer arrives, then the button
  // goes down and comes up, each in a frame of the window's own.
  void click(const Box& win, const Box& b) {
    const int x = win.x + b.x + b.width / 2, y = win.y + b.y + b.height / 2;
    EXPECT_FALSE(tool("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " && echo moved").empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(tool("xdotool click 1 && echo clicked").empty());
  }
  // Clicks `b` until `done` holds (a click lost to a busy desktop is given
  // again; both clicks here are harmless twice).
  template <class F>
  bool click_until(const Box& win, const Box& b, F done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      click(win, b);
      if (eventually(done, 10s)) return true;
    }
    return false;
  }

  // The guide's window as the program drew it, to look at.
  void picture(const std::string& name) {
    const fs::path xwd = dir() / "scratch" / (name + ".xwd");
    EXPECT_EQ(std::system(("xwd -silent -id " + window_id_ + " -out '" + xwd.string() + "'").c_str()), 0);
    EXPECT_EQ(std::system(("ffmpeg -v error -y -i '" + xwd.string() + "' '" + (pictures_ / (name + ".png")).string() +
                           "'").c_str()),
              0);
  }

  std::optional<platform::testing::WaylandDesktop> desktop_;
  std::unique_ptr<platform::testing::WaylandDesktop::Lock> lock_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  fs::path pictures_;
  fs::path access_ = dir() / "access.txt";
  std::string window_id_;
  pid_t pid_ = -1;
};

TEST_F(GuideOnWayland, TheKeysRowSaysItIsOffAndItsGrantGoesThroughPkexec) {
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = false;
  s.onboarding_step = "permissions";
  s.output_dir = dir() / "Videos";
  s.capture_microphone = false;
  s.capture_system_audio = false;
  s.capture_camera = false;
  fs::create_directories(dir() / "data" / "Palvoro");
  test::write_text(dir() / "data" / "Palvoro" / "settings.json", *s.serialize());

  // The machine's input devices, as the program sees them: none yet. The
  // stand-in for pkexec writes down what it was given and, as the rule
  // would, makes a keyboard with a mouse readable (an event node and the
  // kernel's description of it).
  const fs::path root = dir() / "input-root";
  fs::create_directories(root);
  const fs::path bin = dir() / "bin";
  const fs::path args = dir() / "pkexec-args";
  fs::create_directories(bin);
  const fs::path caps = root / "sys/class/input/event7/device/capabilities";
  test::write_text(bin / "pkexec", "#!/bin/sh\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() + "'\n"
                                   "mkdir -p '" + (root / "dev/input").string() + "' '" + caps.string() + "'\n"
                                   "mkfifo '" + (root / "dev/input/event7").string() + "'\n"
                                   "echo '10000 0 0 0 40000000' > '" + (caps / "key").string() + "'\n"
                                   "echo '103' > '" + (caps / "rel").string() + "'\n");
  fs::permissions(bin / "pkexec", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  start({"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"), "PALVORO_INPUT_ROOT=" + root.string(),
         "PALVORO_ACCESS_LOG=" + access_.string()});

  std::optional<Box> win;
  ASSERT_TRUE(eventually([&] { return (win = window("^Welcome to Palvoro$")).has_value(); }))
      << slurp(dir() / "stderr.txt");
  std::optional<Control> keys;
  ASSERT_TRUE(eventually([&] { return (keys = control("Keys on screen")).has_value(); }))
      << slurp(access_);
  // Off, in plain words; never "On" for what this desktop does not give.
  EXPECT_EQ(keys->value, "Off: no input devices found");
  picture("guide-permissions-wayland-first");
  std::optional<Control> allow;
  ASSERT_TRUE(click_until(*win, keys->box, [&] { return (allow = control("Allow access")).has_value(); }))
      << slurp(access_);
  picture("guide-permissions-wayland-off");

  ASSERT_TRUE(click_until(*win, allow->box, [&] {
    auto k = control("Keys on screen");
    return k && k->value == "On";
  })) << slurp(access_) << slurp(dir() / "stderr.txt");
  // pkexec was given the helper beside the program (a build tree), with its one word.
  EXPECT_EQ(slurp(args), (fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-input-access").string() + "\ngrant\n");
  EXPECT_FALSE(control("Allow access").has_value());
  picture("guide-permissions-wayland-on");
}

}  // namespace
}  // namespace palvoro::app
