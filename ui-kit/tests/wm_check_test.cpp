// The window manager's mark on the desktop, settled before the window
// library starts, on a private X server: a mark left by a window manager
// that ended, a check window that answers a moment after the root names it
// (a window manager starting), one that never answers, and a real window
// manager. With a left mark the window library used to abort the program at
// its first window.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/host/wm_check.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::ui_kit {
namespace {

using namespace std::chrono_literals;

// A connection of the test's own that marks windows as a window manager does.
struct Desktop {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
  ~Desktop() { xcb_disconnect(c); }

  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  void mark(xcb_window_t on, xcb_window_t named) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, check, XCB_ATOM_WINDOW, 32, 1, &named);
    xcb_aux_sync();
  }
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  xcb_window_t new_window() {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_aux_sync();
    return w;
  }
  std::optional<xcb_window_t> root_mark() {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::optional<xcb_window_t> out;
    if (r && xcb_get_property_value_length(r) >= 4) out = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return out;
  }
};

TEST(WindowManagerMark, LeftByAnEndedWindowManagerIsTakenBackAndAWindowOpens) {
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no X server for this test: " << server.error().to_string();
  {
    Desktop d;
    const xcb_window_t gone = d.new_window();
    d.mark(d.root, gone);
    d.mark(gone, gone);
    xcb_destroy_window(d.c, gone);
    d.xcb_aux_sync();
  }
  // The program's own start: the window library starts after the check.
  Host host;
  install(host);
  auto window = Window::open(host, "After a window manager", {200, 120});
  ASSERT_TRUE(window) << window.error().to_string();
  Desktop d;
  EXPECT_EQ(d.root_mark(), std::nullopt);
}

TEST(WindowManagerMark, AWindowManagerStartingIsWaitedForAndAnUnansweringMarkGoes) {
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no X server for this test: " << server.error().to_string();
  Desktop d;
  EXPECT_EQ(settle_wm_check(nullptr, 0ms), WmCheck::Absent);

  // Starting: the root names the check window before the window names itself.
  const xcb_window_t starting = d.new_window();
  d.mark(d.root, starting);
  std::thread window_manager([&] {
    std::this_thread::sleep_for(200ms);
    Desktop own;
    own.mark(starting, starting);
  });
  EXPECT_EQ(settle_wm_check(nullptr, 20s), WmCheck::Running);
  window_manager.join();
  EXPECT_EQ(d.root_mark(), starting);

  // A check window that never names itself: taken back once the wait is over.
  const xcb_window_t mute = d.new_window();
  d.mark(d.root, mute);
  EXPECT_EQ(settle_wm_check(nullptr, 300ms), WmCheck::Removed);
  EXPECT_EQ(d.root_mark(), std::nullopt);
}

TEST(WindowManagerMark, ARunningWindowManagerKeepsItsMark) {
  platform::testing::XvfbOptions options;
  options.window_manager = true;
  auto server = platform::testing::XvfbServer::start(options);
  if (!server) GTEST_SKIP() << "no window manager for this test: " << server.error().to_string();
  Desktop d;
  const auto before = d.root_mark();
  ASSERT_TRUE(before);
  EXPECT_EQ(settle_wm_check(nullptr, 2s), WmCheck::Running);
  EXPECT_EQ(d.root_mark(), before);
}

}  // namespace
}  // namespace palvoro::ui_kit
