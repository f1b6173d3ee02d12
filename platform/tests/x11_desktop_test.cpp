// The host's desktop connection against a private Xvfb: global key grabs
// pressed with xdotool, a chord another client holds, raw presses, and the
// window queries under a window manager.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "platform/src/host/desktop.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

using namespace std::chrono;

// Handles the desktop's events until `done` holds or 10 s pass; waits in poll
// on the connection, never in a sleep.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = steady_clock::now() + seconds(10);
  while (!done()) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{desktop::fd(), POLLIN, 0};
    ::poll(&p, 1, int(std::min<long long>(left, 500)));
    desktop::dispatch();
  }
  return true;
}

class DesktopTest : public ::testing::Test {
 protected:
  void start(testing::XvfbOptions options = {}) {
    auto server = testing::XvfbServer::start(options);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
    desktop::Events events;
    events.hotkey = [this](std::uint32_t id) { hotkeys.push_back(id); };
    events.press = [this](std::int32_t x, std::int32_t y, std::uint8_t b) { presses.push_back({x, y, b}); };
    events.work_area_changed = [this] { ++work_area_changes; };
    PV_ASSERT_OK(desktop::open(std::move(events)));
  }
  void TearDown() override {
    desktop::close();
    server_.reset();
  }
  struct Press {
    std::int32_t x, y;
    std::uint8_t button;
    bool operator==(const Press&) const = default;
  };
  std::unique_ptr<testing::XvfbServer> server_;
  std::vector<std::uint32_t> hotkeys;
  std::vector<Press> presses;
  int work_area_changes = 0;
};

TEST_F(DesktopTest, GrabbedChordsFireOncePerPressWithLockKeysOn) {
  start();
  if (IsSkipped()) return;
  EXPECT_NE(desktop::host_window(), 0u);
  const desktop::KeyChord stop{'2', true, true, true, false};
  const desktop::KeyChord marker{'m', true, false, false, true};
  ASSERT_EQ(desktop::grab_key(1, stop), desktop::GrabResult::Grabbed);
  ASSERT_EQ(desktop::grab_key(3, marker), desktop::GrabResult::Grabbed);
  EXPECT_EQ(desktop::grab_key(9, desktop::KeyChord{0x1008ff99, true}), desktop::GrabResult::NoKey);

  PV_ASSERT_OK(server_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(pump_until([&] { return hotkeys.size() == 1; }));
  // Caps Lock on: the chord still fires (every lock variant is grabbed).
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Caps_Lock", "ctrl+super+m", "Caps_Lock"}));
  ASSERT_TRUE(pump_until([&] { return hotkeys.size() == 2; }));
  // Another chord of the same key is not ours.
  PV_ASSERT_OK(server_->run({"xdotool", "key", "ctrl+2", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(pump_until([&] { return hotkeys.size() == 3; }));
  EXPECT_EQ(hotkeys, (std::vector<std::uint32_t>{1, 3, 1}));

  desktop::ungrab_key(1);
  PV_ASSERT_OK(server_->run({"xdotool", "key", "ctrl+alt+shift+2", "ctrl+super+m"}));
  ASSERT_TRUE(pump_until([&] { return hotkeys.size() == 4; }));
  EXPECT_EQ(hotkeys.back(), 3u);
}

// A chord pressed while the window's thread waits for a reply on the same
// connection (a grab checked, a property read) is read off the socket with
// the reply: the descriptor then shows nothing, and only `has_pending`
// keeps the loop from sleeping on the press.
TEST_F(DesktopTest, AChordReadWithAReplyStillWakesTheLoop) {
  start();
  if (IsSkipped()) return;
  const desktop::KeyChord stop{'2', true, true, true, false};
  ASSERT_EQ(desktop::grab_key(1, stop), desktop::GrabResult::Grabbed);
  EXPECT_FALSE(desktop::has_pending());
  PV_ASSERT_OK(server_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  // The press is on the socket before this request; its reply comes after it.
  ASSERT_EQ(desktop::grab_key(2, desktop::KeyChord{'m', true, false, false, true}), desktop::GrabResult::Grabbed);
  EXPECT_TRUE(desktop::has_pending());
  desktop::dispatch();
  EXPECT_EQ(hotkeys, (std::vector<std::uint32_t>{1}));
  EXPECT_FALSE(desktop::has_pending());
}

TEST_F(DesktopTest, ChordHeldByAnotherClientIsRefused) {
  start();
  if (IsSkipped()) return;
  // Another program grabs Ctrl+Alt+Shift+3 first (no lock variant at all).
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_setup_t* setup = xcb_get_setup(other);
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  auto* km = xcb_get_keyboard_mapping_reply(
      other, xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
      nullptr);
  ASSERT_NE(km, nullptr);
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km);
  xcb_keycode_t three = 0;
  for (int c = setup->min_keycode; c <= setup->max_keycode && !three; ++c)
    if (syms[(c - setup->min_keycode) * km->keysyms_per_keycode] == '3') three = xcb_keycode_t(c);
  free(km);
  ASSERT_NE(three, 0);
  xcb_void_cookie_t ck = xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                                                    XCB_MOD_MASK_SHIFT,
                                              three, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  ASSERT_EQ(xcb_request_check(other, ck), nullptr);

  EXPECT_EQ(desktop::grab_key(2, desktop::KeyChord{'3', true, true, true}), desktop::GrabResult::Refused);
  // Nothing of ours stays behind: once the other program lets go, it is ours.
  xcb_ungrab_key(other, three, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
  free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));  // the server has done it
  xcb_disconnect(other);
  EXPECT_EQ(desktop::grab_key(2, desktop::KeyChord{'3', true, true, true}), desktop::GrabResult::Grabbed);
}

TEST_F(DesktopTest, RawPressesAreReportedAndStillReachTheirTarget) {
  start();
  if (IsSkipped()) return;
  PV_ASSERT_OK(desktop::watch_presses(true));
  // Wheel steps are not presses.
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "100", "200", "click", "4", "click", "3"}));
  ASSERT_TRUE(pump_until([&] { return !presses.empty(); }));
  EXPECT_EQ(presses.front(), (Press{100, 200, 3}));
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "7", "9", "click", "1"}));
  ASSERT_TRUE(pump_until([&] { return presses.size() == 2; }));
  EXPECT_EQ(presses.back(), (Press{7, 9, 1}));

  PV_ASSERT_OK(desktop::watch_presses(false));
  PV_ASSERT_OK(server_->run({"xdotool", "click", "1"}));
  // A grabbed key pressed afterwards arrives; the click before it did not.
  ASSERT_EQ(desktop::grab_key(5, desktop::KeyChord{'k', true, true}), desktop::GrabResult::Grabbed);
  PV_ASSERT_OK(server_->run({"xdotool", "key", "ctrl+alt+k"}));
  ASSERT_TRUE(pump_until([&] { return !hotkeys.empty(); }));
  EXPECT_EQ(presses.size(), 2u);
}

TEST_F(DesktopTest, ClientWindowsWithTitlePidAndIcon) {
  testing::XvfbOptions options;
  options.window_manager = true;
  start(options);
  if (IsSkipped()) return;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  const auto intern = [&](const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r->atom;
    free(r);
    return a;
  };
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  const std::string title = "Notes — draft ✓";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_NAME"), intern("UTF8_STRING"), 8,
                      std::uint32_t(title.size()), title.data());
  const std::uint32_t pid = std::uint32_t(::getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  // Two pictures: 2 × 2 and 4 × 4; asking for at most 3 gives the small one.
  std::vector<std::uint32_t> icon = {2, 2, 0xFFFF0000, 0x80008000, 0xFF0000FF, 0x00000000, 4, 4};
  icon.resize(icon.size() + 16, 0xFFFFFFFF);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                      std::uint32_t(icon.size()), icon.data());
  xcb_map_window(c, w);
  xcb_flush(c);

  std::vector<desktop::ClientWindow> list;
  const auto deadline = steady_clock::now() + seconds(10);
  // The window manager lists the window once it has framed it. A map that
  // came before the manager took the root is not managed: map it again.
  for (int round = 1; steady_clock::now() < deadline; ++round) {
    list = desktop::client_windows();
    if (!list.empty()) break;
    pollfd p{desktop::fd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    desktop::dispatch();
    if (round % 20 == 0) {
      xcb_unmap_window(c, w);
      xcb_map_window(c, w);
      xcb_flush(c);
    }
  }
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().window, w);
  EXPECT_EQ(list.front().title, title);
  EXPECT_EQ(list.front().pid, pid);
  EXPECT_FALSE(list.front().minimised);
  EXPECT_EQ(desktop::window_pid(screen->root), std::nullopt);
  EXPECT_EQ(desktop::window_title(screen->root), "");

  const auto small = desktop::window_icon(w, 3);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(small->rgba.begin(), small->rgba.begin() + 8),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 128, 0, 128}));
  const auto big = desktop::window_icon(w, 96);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 4u);
  EXPECT_FALSE(desktop::window_icon(screen->root, 96));
  xcb_disconnect(c);
}

}  // namespace
}  // namespace palvoro::platform
