// The real capture windows on a private desktop with two displays, a window
// manager and a compositing manager, driven with xdotool as a person drives
// them: what each posts is checked, and a picture of each on screen is
// written for review (PALVORO_PANEL_PICTURES, else the test's folder).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/src/capture/control_bar.h"
#include "app/src/capture/countdown.h"
#include "app/src/capture/launcher.h"
#include "app/src/capture/picker.h"
#include "app/src/capture/posting.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"
#include "base/testing/testing.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/testing/xvfb_server.h"

// The tools started with posix_spawnp get this process's own environment through it.
extern char** environ;

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Fixture that runs everything on the test's thread: the panels' events are handled only while
// pump_until runs, so a wait or a tool run has to go through it. Actions arrive in posted_ through
// the sink that SetUp installs.
class CaptureWindowsX11 : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (!have("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/deps installs it)";
    auto o = platform::testing::XvfbOptions::two_monitors();
    o.window_manager = true;
    o.compositor = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << server.error().to_string();
    x_ = std::move(*server);
    panel::set_display_source(panel::system_display_source());
    // Focus is read from and given to the real windows of the test's desktop, so
    // panel::is_foreground answers for what a key press would reach.
    panel::set_focus_source({[] { return platform::panels::focused_window(); },
                             [](std::uint32_t w) { platform::panels::focus_window(w); }});
    // The sink holds this, so it must be taken out before the fixture goes; TearDown does that
    // first.
    capture::set_post_sink([this](actions::Action a) {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(a));
    });
    // An unset variable and an empty one both fall back to the test's own folder.
    const char* keep = std::getenv("PALVORO_PANEL_PICTURES");
    pictures_ = keep && *keep ? fs::path(keep) : dir();
  }
  // Runs after a skip too, when x_ may still be null. The empty sink goes in before the last
  // dispatch, so nothing posted there reaches posted_, and the server is dropped only after that
  // dispatch.
  void TearDown() override {
    capture::set_post_sink({});
    platform::panels::dispatch_pending();
    x_.reset();
  }

  // Looks in three fixed folders and not along PATH, so a tool installed elsewhere counts as
  // absent and the test is skipped.
  static bool have(const char* program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
      if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
    return false;
  }

  // Runs the panels' events until `done` holds, at most `limit`.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      platform::panels::dispatch_pending();
      if (done()) return true;
      pollfd p{platform::panels::connection_fd(), POLLIN, 0};
      // The wait is capped at 20 ms because done can turn true without any event on the
      // connection, as when a child process ends. So -1 (no timer) and 300 both become 20, while 5
      // stays 5. With a negative fd, poll watches nothing and merely sleeps.
      const int timeout = platform::panels::next_timeout_ms();
      ::poll(&p, p.fd >= 0 ? 1 : 0, timeout < 0 || timeout > 20 ? 20 : timeout);
    }
    // One last check, for a condition that came true during the final wait.
    return done();
  }

  // xdotool, run while the panels keep answering (a tool that waits for the
  // server must not wait for us); stopped by its id after 10 s.
  bool xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = -1;
    // waitpid reports the child's end only once; pump_until returns at the first true, so done
    // isn't asked again after the child is reaped.
    const bool ended = pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "xdotool " << args[1] << " did not end within 10 s";
      return false;
    }
    // True only for a normal exit with status 0; a tool ended by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A press at desktop pixels.
  void click(double x, double y) {
    // Fractions are cut off, so 2560.5 is sent as 2560.
    ASSERT_TRUE(xdo({"mousemove", std::to_string(int(x)), std::to_string(int(y))}));
    ASSERT_TRUE(xdo({"click", "1"}));
  }

  // Returns a copy of the earliest action of this type since the last clear(); later ones of the
  // same type stay hidden behind it.
  template <class T>
  std::optional<T> posted() {
    std::lock_guard lock(mutex_);
    for (const auto& a : posted_)
      if (const T* t = std::get_if<T>(&a)) return *t;
    return std::nullopt;
  }
  // An action already in posted_ satisfies this at once, so call clear() before waiting for a
  // second one of the same type.
  template <class T>
  bool wait_posted() {
    return pump_until([&] { return posted<T>().has_value(); });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    posted_.clear();
  }

  // Desktop pixels (top-left, y down) of a panel body's point.
  static std::pair<double, double> at(const std::shared_ptr<Panel>& p, double x, double y) {
    // Panel frames count y upward from the bottom of the main display, so the top edge is flipped.
    // With a height of 1080, frame.y 40 and frame height 60, top is 980, and a point at y 30 lies
    // at 1010.
    const double top = panel::main_display_height() - (p->frame.y + p->frame.height);
    return {p->frame.x + x, top + y};
  }

  // Dumps the root window with xwd and has ffmpeg turn it into a PNG 1600 wide. A tool that can't
  // be started just means no picture, not a failed test.
  void picture(const std::string& name) {
    const fs::path xwd = dir() / (name + ".xwd");
    const std::string cmd_out = xwd.string();
    pid_t pid = -1;
    std::vector<std::string> args{"xwd", "-root", "-silent", "-out", cmd_out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid, "xwd", nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    std::vector<std::string> conv{"ffmpeg", "-v", "error", "-y", "-i", cmd_out, "-vf", "scale=1600:-2",
                                  (pictures_ / (name + ".png")).string()};
    // The old pointers led into args; the list is rebuilt over conv for the second tool.
    argv.clear();
    for (auto& a : conv) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return;
    pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s);
  }

  // Takes the first display starting at x 1920 or beyond, which passes over one that covers the
  // desktop from x 0; if there is none, the last listed.
  Display second() {
    for (const Display& d : panel::displays())
      if (d.frame.x >= 1920) return d;
    return panel::displays().back();
  }

  std::unique_ptr<platform::testing::XvfbServer> x_;
  std::mutex mutex_;
  std::vector<actions::Action> posted_;
  fs::path pictures_;
};

TEST_F(CaptureWindowsX11, TheCountdownTakesReturnAndEscape) {
  const Display d = second();
  auto w = countdown::open(d, 10s);
  w.show();
  // Keys go to the window with the focus, so being visible is not enough here.
  ASSERT_TRUE(pump_until([&] { return panel::is_foreground(w.panel); }));
  picture("capture-countdown");
  ASSERT_TRUE(xdo({"key", "Return"}));
  EXPECT_TRUE(wait_posted<actions::CountdownStartNow>());
  ASSERT_TRUE(xdo({"key", "Escape"}));
  EXPECT_TRUE(wait_posted<actions::CountdownCancel>());
}

TEST_F(CaptureWindowsX11, TheControlBarsButtonsPostTheirActions) {
  const Display d = second();
  auto bar = control_bar::open(d, std::nullopt, std::nullopt);
  control_bar::configure(bar, {"Ctrl+Alt+Shift+2", "Ctrl+Alt+Shift+P", "Ctrl+Alt+Shift+M", std::nullopt}, false,
                         std::nullopt);
  control_bar::begin(bar, nullptr);
  panel::show(bar.panel, false);
  // Clicks follow the pointer and not the focus, so visibility is enough.
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(bar.panel); }));
  EXPECT_GE(bar.panel->frame.x, d.frame.x) << "the bar is not on its display";
  picture("capture-control-bar");
  const double mid = bar.panel->frame.height / 2;
  struct Case {
    const char* name;
    double x;
    std::function<bool()> seen;
  };
  // Each case waits for a different action type, so posted_ needs no clearing between them. The
  // first two x values count from the bar's left edge, the stop button's from its right.
  const Case cases[] = {
      {"pause", 168 + 16, [&] { return posted<actions::TogglePause>().has_value(); }},
      {"marker", 236 + 16, [&] { return posted<actions::AddMarker>().has_value(); }},
      {"stop", bar.panel->frame.width - 46, [&] { return posted<actions::StopRecording>().has_value(); }},
  };
  test::for_each_case(cases, [&](const Case& c) {
    const auto [x, y] = at(bar.panel, c.x, mid);
    click(x, y);
    EXPECT_TRUE(pump_until(c.seen));
  });
}

TEST_F(CaptureWindowsX11, ThePickerTakesTheSecondDisplayAnAreaAndEscape) {
  // A display picked with a click on it.
  {
    // The test desktop also lists the whole screen as a display of its own;
    // the display under the pointer is the picker's focus and lies on top.
    const Display d = second();
    ASSERT_TRUE(xdo({"mousemove", std::to_string(int(d.frame.x + 100)), "300"}));
    auto session = picker::open(picker::Mode::display, std::nullopt, {}, false);
    ASSERT_GE(session.panels.size(), 2u);
    ASSERT_TRUE(pump_until([&] { return panel::is_visible(session.panels.back().panel); }));
    picture("capture-picker-displays");
    click(d.frame.x + d.frame.width / 2, 300);
    ASSERT_TRUE(wait_posted<actions::TargetPicked>());
    const auto pick = posted<actions::TargetPicked>()->target;
    ASSERT_TRUE(std::holds_alternative<actions::PickedDisplay>(pick));
    EXPECT_EQ(std::get<actions::PickedDisplay>(pick).display_id, d.id);
  }
  // Without this, the next wait for TargetPicked would be met at once by the display picked above.
  clear();
  // An area dragged on the first display and recorded with Return.
  {
    auto session = picker::open(picker::Mode::area, std::nullopt, {}, false);
    ASSERT_TRUE(pump_until([&] { return panel::is_visible(session.panels.back().panel); }));
    // The drag runs from (300, 200) to (900, 600) with a stop between, giving the 600 by 400 area
    // checked below to within 2 pixels.
    ASSERT_TRUE(xdo({"mousemove", "300", "200"}));
    ASSERT_TRUE(xdo({"mousedown", "1"}));
    ASSERT_TRUE(xdo({"mousemove", "600", "400"}));
    ASSERT_TRUE(xdo({"mousemove", "900", "600"}));
    ASSERT_TRUE(xdo({"mouseup", "1"}));
    picture("capture-picker-area");
    ASSERT_TRUE(xdo({"key", "Return"}));
    ASSERT_TRUE(wait_posted<actions::TargetPicked>());
    const auto pick = posted<actions::TargetPicked>()->target;
    ASSERT_TRUE(std::holds_alternative<actions::PickedArea>(pick));
    const auto& area = std::get<actions::PickedArea>(pick);
    EXPECT_NEAR(area.frame.x, 300, 2);
    EXPECT_NEAR(area.frame.y, 200, 2);
    EXPECT_NEAR(area.frame.width, 600, 2);
    EXPECT_NEAR(area.frame.height, 400, 2);
  }
  clear();
  // Escape backs out.
  {
    auto session = picker::open(picker::Mode::window, std::nullopt, {}, false);
    ASSERT_TRUE(pump_until([&] { return panel::is_foreground(session.panels.back().panel); }));
    ASSERT_TRUE(xdo({"key", "Escape"}));
    EXPECT_TRUE(wait_posted<actions::PickerCancelled>());
  }
}

TEST_F(CaptureWindowsX11, TheLauncherChangesItsTargetAndStarts) {
  launcher::LauncherView view;
  // These displays are plain data for the view and are not read from the test desktop.
  view.displays = {{"Left", 1920, 1080}, {"Right", 1280, 1024}};
  auto l = launcher::Launcher::open(std::move(view), std::nullopt);
  const auto& p = l->window().panel;
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(p); }));
  picture("capture-launcher");
  // The middle of the three target tiles is Window.
  const auto [wx, wy] = at(p, 16 + 308 / 2, 86);
  click(wx, wy);
  ASSERT_TRUE(wait_posted<actions::LauncherChoices>());
  EXPECT_EQ(posted<actions::LauncherChoices>()->target, settings::TargetKind::window);
  ASSERT_TRUE(xdo({"key", "Return"}));
  EXPECT_TRUE(wait_posted<actions::StartRecording>());
}

}  // namespace
}  // namespace palvoro
