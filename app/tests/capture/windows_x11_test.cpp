// The real capture windows on a private desktop with two displays, a window
// manager and a compositing manager, driven with xdotool as a person drives
// them: what each posts is checked, and a picture of each on screen is
// written for review (PALVORO_PANEL_PICTURES, else the test's folder).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "app/src/capture/area_cover.h"
#include "app/src/capture/camera_bubble.h"
#include "app/src/capture/control_bar.h"
#include "app/src/capture/countdown.h"
#include "app/src/capture/launcher.h"
#include "app/src/capture/link_panel.h"
#include "app/src/capture/picker.h"
#include "app/src/native/posting.h"
#include "app/src/capture/prompter.h"
#include "app/src/capture/window_choices.h"
#include "app/src/native/widgets.h"
#include "app/tests/capture/fake_speech.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"
#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/testing/tiny_input_method.h"
#include "platform/testing/xvfb_server.h"

extern char** environ;

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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
    panel::set_focus_source({[] { return platform::panels::focused_window(); },
                             [](std::uint32_t w) { platform::panels::focus_window(w); }});
    posting::set_sink([this](actions::Action a) {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(a));
    });
    const char* keep = std::getenv("PALVORO_PANEL_PICTURES");
    pictures_ = keep && *keep ? fs::path(keep) : dir();
  }
  void TearDown() override {
    for (pid_t pid : clients_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    posting::set_sink({});
    platform::panels::dispatch_pending();
    x_.reset();
  }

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
      const int timeout = platform::panels::next_timeout_ms();
      ::poll(&p, p.fd >= 0 ? 1 : 0, timeout < 0 || timeout > 20 ? 20 : timeout);
    }
    return done();
  }

  // xdotool, run while the panels keep answering (a tool that waits for the
  // server must not wait for us); stopped by its id after 10 s.
  bool xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = -1;
    const bool ended = pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "xdotool " << args[1] << " did not end within 10 s";
      return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A press at desktop pixels.
  void click(double x, double y) {
    ASSERT_TRUE(xdo({"mousemove", std::to_string(int(x)), std::to_string(int(y))}));
    ASSERT_TRUE(xdo({"click", "1"}));
  }

  template <class T>
  std::optional<T> posted() {
    std::lock_guard lock(mutex_);
    for (const auto& a : posted_)
      if (const T* t = std::get_if<T>(&a)) return *t;
    return std::nullopt;
  }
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
    const double top = panel::main_display_height() - (p->frame.y + p->frame.height);
    return {p->frame.x + x, top + y};
  }

  // What the screen shows, read from the root window as a recording reads
  // it (xwd reads each window apart and shows a window of ours that covers
  // a display as if it were solid).
  void picture(const std::string& name) {
    pid_t pid = -1;
    int status = 0;
    std::vector<std::string> conv{"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-i",
                                  x_->display(), "-frames:v", "1", "-vf", "scale=1600:-2",
                                  (pictures_ / (name + ".png")).string()};
    std::vector<char*> argv;
    for (auto& a : conv) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return;
    pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s);
  }

  Display second() {
    for (const Display& d : panel::displays())
      if (d.frame.x >= 1920) return d;
    return panel::displays().back();
  }

  // Starts an X client of the test (stopped by its id at the end).
  bool client(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    clients_.push_back(pid);
    return true;
  }

  std::unique_ptr<platform::testing::XvfbServer> x_;
  std::vector<pid_t> clients_;
  std::mutex mutex_;
  std::vector<actions::Action> posted_;
  fs::path pictures_;
};

TEST_F(CaptureWindowsX11, TheCountdownTakesReturnAndEscape) {
  const Display d = second();
  auto w = countdown::open(d, 10s);
  w.show();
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
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(bar.panel); }));
  EXPECT_GE(bar.panel->frame.x, d.frame.x) << "the bar is not on its display";
  picture("capture-control-bar");
  const double mid = bar.panel->frame.height / 2;
  struct Case {
    const char* name;
    double x;
    std::function<bool()> seen;
  };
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
  clear();
  // An area dragged on the first display and recorded with Return.
  {
    auto session = picker::open(picker::Mode::area, std::nullopt, {}, false);
    ASSERT_TRUE(pump_until([&] { return panel::is_visible(session.panels.back().panel); }));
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

// Once another program's window has the keyboard, Alt+Tab brings the
// launcher back to the front with it: Return then starts.
TEST_F(CaptureWindowsX11, AltTabBringsTheLauncherBackWithTheKeyboard) {
  if (!have("xlogo")) GTEST_SKIP() << "xlogo is not installed (x11-apps in scripts/deps)";
  launcher::LauncherView view;
  view.displays = {{"Left", 1920, 1080}, {"Right", 1280, 1024}};
  auto l = launcher::Launcher::open(std::move(view), std::nullopt);
  const auto& p = l->window().panel;
  ASSERT_TRUE(pump_until([&] { return panel::is_foreground(p); }));
  ASSERT_TRUE(client({"xlogo", "-geometry", "600x400+900+300"}));
  ASSERT_TRUE(xdo({"search", "--sync", "--onlyvisible", "--class", "xlogo", "windowactivate", "--sync"}));
  ASSERT_TRUE(pump_until([&] { return !panel::is_foreground(p); })) << "the other window took the keyboard";
  picture("capture-launcher-behind-focus");
  PV_ASSERT_OK(x_->alt_tab());
  ASSERT_TRUE(pump_until([&] { return panel::is_foreground(p); })) << "Alt+Tab did not bring the launcher back";
  picture("capture-launcher-after-alt-tab");
  ASSERT_TRUE(xdo({"key", "Return"}));
  EXPECT_TRUE(wait_posted<actions::StartRecording>());
}

TEST_F(CaptureWindowsX11, TheAreaCoverMarksAnAreaAcrossBothDisplays) {
  // From 300 points left of the displays' seam to 300 right of it.
  const Display d = second();
  const Rect area{d.frame.x - 300, 200, 600, 400};
  auto cover = area_cover::open({area_cover::AreaTarget::Area{area}}, true, panel::displays());
  ASSERT_FALSE(cover.covers.empty());
  ASSERT_TRUE(pump_until([&] {
    for (const auto& c : cover.covers)
      if (!panel::is_visible(c.window.panel) || c.window.canvas->dirty()) return false;
    return true;
  }));
  int marked = 0;
  for (const auto& c : cover.covers) {
    // The test desktop also lists the whole screen as a display of its own.
    if (!c.window.state->visible || c.display.frame.width > 2000) continue;
    ++marked;
    // Each display places the area from its own top-left corner.
    EXPECT_NEAR(c.window.state->rect.x, area.x - c.display.frame.x, 1);
    EXPECT_NEAR(c.window.state->rect.width, 600, 1);
  }
  EXPECT_GE(marked, 2) << "each display shows its part";
  picture("capture-area-cover");
}

TEST_F(CaptureWindowsX11, ThePickerHoversTheUpperOfTwoStackedWindows) {
  if (!have("xlogo")) GTEST_SKIP() << "xlogo is not installed (x11-apps in scripts/deps)";
  // Two overlapping windows; the one mapped last lies on top. They are
  // told apart by where they were put (the lower at x 100, the upper at 300).
  ASSERT_TRUE(client({"xlogo", "-geometry", "600x400+100+100"}));
  ASSERT_TRUE(pump_until([] { return window_choices::list(false).size() == 1; }, 10s))
      << "the first window never showed";
  ASSERT_TRUE(client({"xlogo", "-geometry", "600x400+300+250"}));
  ASSERT_TRUE(pump_until([] {
    const auto w = window_choices::list(false);
    return w.size() == 2 && w[0].frame.x > 200 && w[1].frame.x < 200;
  }, 10s)) << "the second window never showed on top";
  ASSERT_TRUE(xdo({"mousemove", "500", "400"}));  // over both
  auto session = picker::open(picker::Mode::window, std::nullopt, {}, false);
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(session.panels.front().panel); }));
  ASSERT_TRUE(xdo({"mousemove", "520", "420"}));
  const auto& st = *session.state;
  ASSERT_TRUE(pump_until([&] { return st.hovered_window.has_value(); }));
  EXPECT_GT(st.windows[*st.hovered_window].frame.x, 200) << "the lower window is hovered";
  picture("capture-picker-windows");
  const std::uint32_t upper = st.windows[*st.hovered_window].window;
  click(520, 420);
  ASSERT_TRUE(wait_posted<actions::TargetPicked>());
  const auto pick = posted<actions::TargetPicked>()->target;
  ASSERT_TRUE(std::holds_alternative<actions::PickedWindow>(pick));
  EXPECT_EQ(std::get<actions::PickedWindow>(pick).window, upper);
}

// A window that sets no picture of its own is listed with the icon of the
// desktop entry that starts its program (here: this test program).
TEST_F(CaptureWindowsX11, AWindowWithoutItsOwnIconIsListedWithItsAppsIcon) {
  const fs::path share = dir() / "share";
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 64 * 64; ++i) rgba.insert(rgba.end(), {200, 40, 20, 255});
  auto png = exporting::encode_png(rgba, 64, 64);
  ASSERT_TRUE(png);
  fs::create_directories(share / "applications");
  std::ofstream(dir() / "logo.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  std::ofstream(share / "applications" / "logo.desktop")
      << "[Desktop Entry]\nType=Application\nName=Logo\nExec=" << fs::read_symlink("/proc/self/exe").string()
      << "\nIcon=" << (dir() / "logo.png").string() << "\n";
  test::ScopedEnv data_home("XDG_DATA_HOME", share.string());

  // A plain window of this process, with its process id and no icon.
  xcb_connection_t* c = xcb_connect(x_->display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  const char* name = "_NET_WM_PID";
  xcb_intern_atom_reply_t* pid_atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  ASSERT_NE(pid_atom, nullptr);
  const std::uint32_t pid = std::uint32_t(::getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pid_atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::free(pid_atom);
  xcb_map_window(c, w);
  xcb_flush(c);

  std::vector<picker::WindowChoice> listed;
  auto find = [&]() -> const picker::WindowChoice* {
    listed = window_choices::list(true);
    for (const auto& l : listed)
      if (l.window == w) return &l;
    return nullptr;
  };
  ASSERT_TRUE(pump_until([&] { return find() != nullptr; }, 10s)) << "the window never showed";
  const picker::WindowChoice* mine = find();
  ASSERT_TRUE(mine && mine->icon) << "listed without an icon";
  const Pixmap& icon = *mine->icon;
  ASSERT_EQ(icon.width, 96u);
  const std::uint8_t* middle = icon.row(48) + 48 * 4;
  EXPECT_EQ((std::array<int, 4>{middle[0], middle[1], middle[2], middle[3]}), (std::array<int, 4>{200, 40, 20, 255}));
  xcb_disconnect(c);
}

TEST_F(CaptureWindowsX11, TheBubbleIsDraggedAndSnapsToTheCornerItWasLetGoNear) {
  camera_bubble::set_preview_starter({});
  const Display d = second();
  auto b = camera_bubble::open(d, std::nullopt, std::nullopt, settings::BubbleShape::circle, std::nullopt);
  camera_bubble::show(b);
  const auto& p = b.window.panel;
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(p); }));
  picture("capture-bubble");
  const auto [x0, y0] = at(p, p->frame.width / 2, p->frame.height / 2);
  // Let go 20 pixels in from the display's top-right corner.
  const double tx = d.frame.x + d.frame.width - 20 - p->frame.width / 2;
  const double ty = 20 + p->frame.height / 2;
  ASSERT_TRUE(xdo({"mousemove", std::to_string(int(x0)), std::to_string(int(y0))}));
  ASSERT_TRUE(xdo({"mousedown", "1"}));
  for (int i = 1; i <= 4; ++i) {
    const double x = x0 + (tx - x0) * i / 4, y = y0 + (ty - y0) * i / 4;
    ASSERT_TRUE(xdo({"mousemove", std::to_string(int(x)), std::to_string(int(y))}));
  }
  ASSERT_TRUE(xdo({"mouseup", "1"}));
  ASSERT_TRUE(wait_posted<actions::BubbleMoved>());
  const auto moved = *posted<actions::BubbleMoved>();
  const Rect& v = d.visible_frame;
  EXPECT_NEAR(moved.x + p->frame.width, v.x + v.width - 8, 1) << "snapped to the right edge";
  EXPECT_NEAR(moved.y + p->frame.height, v.y + v.height - 8, 1) << "snapped to the top edge";
  ASSERT_TRUE(pump_until([&] { return std::abs(p->frame.x - moved.x) < 0.5 && std::abs(p->frame.y - moved.y) < 0.5; }));
}

TEST_F(CaptureWindowsX11, TheLinkPanelsApproveButtonPostsTheApproval) {
  ASSERT_TRUE(xdo({"mousemove", "400", "400"}));  // the panel opens on the display under the pointer
  link_panel::LinkPrompt prompt;
  prompt.link = "record?target=display";
  prompt.content = link_panel::Request{"Start a recording?", "A link asks to record your whole display.", "Record",
                                       widgets::glyph(0xE0BE), false};
  auto w = link_panel::open(std::move(prompt));
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(w.panel); }));
  EXPECT_LT(w.panel->frame.x + link_panel::kWidth, second().frame.x) << "not on the display under the pointer";
  // The button works once it has shown for 0.6 s (the delay's rules are
  // tested headless).
  ASSERT_TRUE(pump_until([&] { return w.state->armed && !w.canvas->dirty(); }));
  picture("capture-link-panel");
  const double h = w.panel->frame.height;
  const auto [bx, by] = at(w.panel, link_panel::kWidth - 16 - 48, h - 46 + 15);
  click(bx, by);
  EXPECT_TRUE(wait_posted<actions::ApproveLink>());
  EXPECT_FALSE(posted<actions::DeclineLink>().has_value());
}

// A pixel of the screen as it shows, 0xRRGGBB.
std::uint32_t screen_pixel(xcb_connection_t* c, double x, double y) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_image_reply_t* img = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1, ~0u),
      nullptr);
  if (img == nullptr) return 0xffffffffu;
  const std::uint8_t* d = xcb_get_image_data(img);
  const std::uint32_t v = std::uint32_t{d[2]} << 16 | std::uint32_t{d[1]} << 8 | d[0];
  std::free(img);
  return v;
}

bool near_colour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  return true;
}

bool bounding_shaped(xcb_connection_t* c, std::uint32_t window) {
  xcb_shape_query_extents_reply_t* r = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr);
  const bool shaped = r != nullptr && r->bounding_shaped;
  std::free(r);
  return shaped;
}

TEST_F(CaptureWindowsX11, RoundPanelsAreShapedWhereNothingBlendsAndTranslucentWhereSomethingDoes) {
  camera_bubble::set_preview_starter({});
  ASSERT_TRUE(x_->run({"xsetroot", "-solid", "#336699"}));
  const Display d = second();
  auto dial = countdown::open(d, 600s);
  panel::set_frame(dial.panel, countdown::frame_on(d));
  dial.show();
  auto bubble = camera_bubble::open(d, capture::Point{d.frame.x + 40, 300}, std::nullopt, settings::BubbleShape::circle,
                                    std::nullopt);
  camera_bubble::show(bubble);
  auto bar = control_bar::open(d, std::nullopt, std::nullopt);
  control_bar::configure(bar, {"Ctrl+Alt+Shift+2", std::nullopt, std::nullopt, std::nullopt}, false, std::nullopt);
  control_bar::begin(bar, nullptr);
  panel::show(bar.panel, false);
  const Rect area{d.frame.x + 700, 300, 300, 200};
  auto cover = area_cover::open({area_cover::AreaTarget::Area{area}}, false, panel::displays());

  xcb_connection_t* c = xcb_connect(x_->display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  // Where each panel leaves its box clear (a corner, the inside of the
  // frame) and where it draws, in points of its body.
  struct Place {
    const char* name;
    std::shared_ptr<Panel> panel;
    double clear_x, clear_y, drawn_x, drawn_y;
    bool always_shaped;
  };
  std::vector<Place> places{
      {"countdown dial", dial.panel, 6, 6, 100, 160, false},
      {"camera bubble", bubble.window.panel, 3, 3, 96, 40, false},
      {"control bar", bar.panel, 1, 1, 100, 42, false},
  };
  for (const auto& cv : cover.covers) {
    if (cv.window.state->visible && cv.display.frame.width < 2000) {
      places.push_back({"area frame", cv.window.panel, area.x - cv.display.frame.x + 150,
                        area.y - cv.display.frame.y + 100, area.x - cv.display.frame.x - 2,
                        area.y - cv.display.frame.y + 100, true});
    }
  }
  ASSERT_EQ(places.size(), 4u);
  // A spot of the bare desktop away from every panel.
  const std::pair<double, double> bare{d.frame.x + 1200, 900};

  for (const bool compositor : {true, false, true}) {
    SCOPED_TRACE(compositor ? "with xcompmgr" : "without a compositing manager");
    if (compositor) {
      ASSERT_TRUE(x_->start_compositor());
    } else {
      x_->stop_compositor();
    }
    // Every panel drawn again for the new way of showing, and the screen
    // shows it.
    ASSERT_TRUE(pump_until([&] {
      if (platform::panels::compositing() != compositor) return false;
      for (const Place& p : places) {
        if (p.panel->canvas->dirty() || bounding_shaped(c, p.panel->window) != (p.always_shaped || !compositor))
          return false;
      }
      const std::uint32_t desktop = screen_pixel(c, bare.first, bare.second);
      for (const Place& p : places) {
        const auto [x, y] = at(p.panel, p.clear_x, p.clear_y);
        if (!near_colour(screen_pixel(c, x, y), desktop, 24)) return false;
      }
      return true;
    }, 10s)) << "the panels did not settle";
    const std::uint32_t desktop = screen_pixel(c, bare.first, bare.second);
    if (!compositor) {
      EXPECT_EQ(desktop, 0x336699u);
    }
    for (const Place& p : places) {
      SCOPED_TRACE(p.name);
      const auto [cx, cy] = at(p.panel, p.clear_x, p.clear_y);
      const auto [dx, dy] = at(p.panel, p.drawn_x, p.drawn_y);
      // Clear: the desktop, exactly where nothing blends; drawn: the panel.
      if (!compositor) {
        EXPECT_EQ(screen_pixel(c, cx, cy), desktop);
      }
      EXPECT_FALSE(near_colour(screen_pixel(c, dx, dy), desktop, 24));
    }
    picture(compositor ? "capture-round-panels-composited" : "capture-round-panels-shaped");
  }
  xcb_disconnect(c);
}

// Counts the notes file's replacements (saves write a sibling and move it).
class SaveCounter {
 public:
  SaveCounter(const fs::path& dir, std::string name) : name_(std::move(name)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~SaveCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  int count() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = fd_ >= 0 ? ::read(fd_, buf, sizeof buf) : -1;
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len && name_ == e->name) ++saves_;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return saves_;
  }

 private:
  int fd_ = -1;
  std::string name_;
  int saves_ = 0;
};

TEST_F(CaptureWindowsX11, TypingIntoThePrompterIsSavedOnceAfterThePause) {
  const fs::path notes = dir() / "speaker-notes.txt";
  SaveCounter saves(dir(), "speaker-notes.txt");
  auto pr = prompter::Prompter::open({300, 300, 440, 300}, prompter::PrompterSettings{}, notes);
  ASSERT_TRUE(pr);
  pr->show();
  const auto& p = pr->window().panel;
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(p); }));
  const Rect area = prompter::text_area(p->frame.width, p->frame.height, false);
  const auto [x, y] = at(p, area.x + 40, area.y + 20);
  click(x, y);
  ASSERT_TRUE(pump_until([&] { return pr->window().state->editor_focused; })) << "the click missed the notes";

  std::string last;
  Clock::time_point changed{};
  // A change is stamped with the time before the tick that takes it in:
  // the prompter counts its pause from that tick's own clock reading, which
  // can come a while later on a loaded machine.
  auto watch = [&] {
    const Clock::time_point before = Clock::now();
    pr->tick();
    const std::string now = pr->notes_text();
    if (now != last) last = now, changed = before;
  };
  // The keys arrive while xdotool types (the pump keeps reading them).
  pid_t pid = -1;
  std::vector<std::string> args{"xdotool", "type", "--delay", "60", "Hello there"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ASSERT_EQ(::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  const bool typed = pump_until([&] {
    watch();
    return ::waitpid(pid, &status, WNOHANG) == pid;
  }, 10s);
  if (!typed) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(typed);
  ASSERT_TRUE(pump_until([&] {
    watch();
    return last == "Hello there";
  })) << "the prompter holds \"" << last << "\"";
  EXPECT_EQ(saves.count(), 0) << "saved while typing";
  ASSERT_TRUE(pump_until([&] {
    watch();
    return saves.count() > 0;
  }, 5s));
  const auto saved_after = Clock::now() - changed;
  EXPECT_GE(saved_after, 780ms) << "saved before the text had rested";
  std::ifstream in(notes);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "Hello there");
  picture("capture-prompter");
  pr.reset();  // closing saves only unsaved text
  EXPECT_EQ(saves.count(), 1);
}

// The desktop's input method named before the panels connect, as a session
// with one running sets XMODIFIERS for its programs. The window manager
// started before is left without it: it would wait for the test's method.
class CaptureWindowsWithInputMethod : public CaptureWindowsX11 {
 protected:
  void SetUp() override {
    CaptureWindowsX11::SetUp();
    modifiers_.emplace("XMODIFIERS", std::string("@im=") + platform::testing::TinyInputMethod::kName);
  }
  std::optional<test::ScopedEnv> modifiers_;
};

// Text composed in the input method lands in the notes where the caret is;
// keys the method hands back type as they do without one.
TEST_F(CaptureWindowsWithInputMethod, ThePrompterNotesTakeTheInputMethodsText) {
  platform::testing::TinyInputMethod method;
  ASSERT_TRUE(method.opened());
  auto pr = prompter::Prompter::open({300, 300, 440, 300}, prompter::PrompterSettings{}, dir() / "speaker-notes.txt");
  ASSERT_TRUE(pr);
  pr->show();
  const auto& p = pr->window().panel;
  ASSERT_TRUE(pump_until([&] { return panel::is_visible(p); }));
  const Rect area = prompter::text_area(p->frame.width, p->frame.height, false);
  const auto [x, y] = at(p, area.x + 40, area.y + 20);
  click(x, y);
  ASSERT_TRUE(pump_until([&] { return pr->window().state->editor_focused && method.focused(); }, 10s))
      << "the notes did not take the keyboard with an input context";
  ASSERT_TRUE(xdo({"type", "--delay", "60", "ab"}));
  const std::string want = std::string(platform::testing::TinyInputMethod::kWord) + "b";
  ASSERT_TRUE(pump_until([&] {
    pr->tick();
    return pr->notes_text() == want;
  })) << "the prompter holds \"" << pr->notes_text() << "\"";
  EXPECT_EQ(method.handed_back(), 1);
  picture("capture-prompter-input-method");
}

TEST_F(CaptureWindowsX11, ThePrompterGreysTheWordsAFollowedVoiceHasSaid) {
  prompter::testing::FakeSpeech speech;
  prompter::set_live_api(speech.api());
  const fs::path notes = dir() / "speaker-notes.txt";
  { std::ofstream(notes) << "Welcome everyone to the demo of our new export flow today"; }
  prompter::PrompterSettings s;
  s.follow_voice = true;
  auto pr = prompter::Prompter::open({300, 300, 440, 300}, s, notes);
  ASSERT_TRUE(pr);
  auto status = std::make_shared<RecorderStatus>();
  pr->set_recording(true, false);
  pr->set_mic_tap(status);
  pr->show();
  ASSERT_TRUE(pump_until([&] {
    pr->tick();
    return static_cast<bool>(pr->follow().live.session);
  }));
  speech.state->heard = {"welcome", "everyone", "to", "the", "demo"};
  speech.state->changed = true;
  const prompter::NotesText& ed = *pr->window().state->editor;
  ASSERT_TRUE(pump_until([&] {
    pr->tick();
    return ed.dimmed_utf16() > 0;
  }));
  EXPECT_LT(ed.dimmed_utf16(), pr->notes_text().size());
  ASSERT_TRUE(pump_until([&] {
    pr->tick();
    return pr->window().canvas->presents() > 0 && !pr->window().canvas->dirty();
  }));
  picture("capture-prompter-following");
  pr.reset();
  prompter::drain_retired();
  prompter::set_live_api(prompter::system_live_api());
}

}  // namespace
}  // namespace palvoro
