// The main window's hold on the keyboard under a real window manager
// (openbox on a private X display): taken back from no one's window, never
// from another window the window manager made active.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/src/app/window_focus.h"
#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/host/window.h"

// Xlib's macros come last, after every header of the program.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace palvoro::app {
namespace {

using namespace std::chrono_literals;
using window_focus::Hold;

class WindowFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::XvfbOptions o;
    o.window_manager = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no private X display with a window manager: " << server.error().message();
    server_ = std::move(*server);
    c_ = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    auto opened = ui_kit::Window::open(host_, "Palvoro focus", {400, 300});
    if (!opened) GTEST_SKIP() << "no OpenGL window: " << opened.error().message();
    window_ = std::move(*opened);
  }
  void TearDown() override {
    window_.reset();
    if (c_) xcb_disconnect(c_);
    server_.reset();
  }

  static xcb_window_t x_of(const ui_kit::Window& w) { return xcb_window_t(glfwGetX11Window(w.handle())); }

  xcb_window_t focus() {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const xcb_window_t f = r ? r->focus : 0;
    free(r);
    return f;
  }
  xcb_window_t root_window(const char* name) {
    const std::string n = name;
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(n.size()), n.c_str()), nullptr);
    if (!a) return 0;
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    free(a);
    xcb_window_t out = 0;
    if (p && xcb_get_property_value_length(p) == 4) out = *static_cast<xcb_window_t*>(xcb_get_property_value(p));
    free(p);
    return out;
  }
  void set_focus(xcb_window_t w) {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  // The window as the window manager shows it: mapped, active and with the
  // keyboard (the events between are the program's frames).
  bool settled_on(xcb_window_t w) {
    return test::eventually([&] {
      (void)window_->poll(0);
      return root_window("_NET_ACTIVE_WINDOW") == w && focus() == w;
    }, 20s);
  }
  bool settled_on(ui_kit::Window& w) { return settled_on(x_of(w)); }

  // Another program's window, 300 × 200 at (x, 100), once the window manager
  // shows it; 0 when it never does.
  xcb_window_t shown_window(int x) {
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, std::int16_t(x), 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c_, w);
    xcb_flush(c_);
    const bool shown = test::eventually([&] {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      free(a);
      return viewable;
    }, 20s);
    return shown ? w : 0;
  }

  std::unique_ptr<platform::testing::XvfbServer> server_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  ui_kit::Host host_;
  std::unique_ptr<ui_kit::Window> window_;
};

// Where the keyboard went with no window of a program to hold it: the
// window manager's own check window (seen after a take), the root, none.
TEST_F(WindowFocus, TheWindowTakesTheKeyboardBackFromNoOnesWindow) {
  ASSERT_TRUE(settled_on(*window_)) << "the window never showed with the keyboard";
  const xcb_window_t check = root_window("_NET_SUPPORTING_WM_CHECK");
  ASSERT_NE(check, 0u);
  // The window manager hands a keyboard left on the root or on no window to
  // a window of its own choosing, perhaps before the window looks; one left
  // on its check window stays there.
  struct Case {
    const char* where;
    xcb_window_t to;
    bool stays;
  } cases[] = {{"the window manager's check window", check, true}, {"the root", root_, false}, {"no window", 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    set_focus(k.to);
    const Hold hold = window_focus::take_keyboard(window_->handle());
    if (k.stays)
      EXPECT_EQ(hold, Hold::Taken);
    else
      EXPECT_TRUE(hold == Hold::Taken || hold == Hold::Held) << int(hold);
    // The window manager hears of it and names the window active again.
    EXPECT_TRUE(settled_on(*window_));
    EXPECT_EQ(window_focus::take_keyboard(window_->handle()), Hold::Held);
  }
}

// Another window the window manager made active keeps the keyboard; the
// window asked to the front through the window manager gets it.
TEST_F(WindowFocus, AnotherActiveWindowKeepsTheKeyboardUntilTheWindowIsAskedToTheFront) {
  ASSERT_TRUE(settled_on(*window_)) << "the window never showed with the keyboard";
  // Another program's window, shown and made active as a person's click
  // would make it.
  const xcb_window_t other = shown_window(500);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(server_->run({"xdotool", "windowactivate", "--sync", std::to_string(other)}));
  ASSERT_TRUE(settled_on(other)) << "the other window was never made active";
  EXPECT_EQ(window_focus::take_keyboard(window_->handle()), Hold::Elsewhere);
  EXPECT_EQ(focus(), other);

  window_focus::ask_front(window_->handle());
  EXPECT_TRUE(settled_on(*window_)) << "the window manager never made the window active";
}

// A request to the front is sent again, with its own time, only while the
// window active when it was asked still is: once another window was made
// active after it (the launcher opened by a link a moment later), the old
// request leaves that window the front.
TEST_F(WindowFocus, ARequestToTheFrontIsSentAgainOnlyWhileNothingElseWasMadeActive) {
  ASSERT_TRUE(settled_on(*window_)) << "the window never showed with the keyboard";
  const xcb_window_t other = shown_window(500), later = shown_window(700);
  ASSERT_NE(other, 0u);
  ASSERT_NE(later, 0u);
  ASSERT_TRUE(server_->run({"xdotool", "windowactivate", "--sync", std::to_string(other)}));
  ASSERT_TRUE(settled_on(other));
  const window_focus::FrontRequest asked = window_focus::ask_front(window_->handle());
  EXPECT_EQ(asked.active_before, other);
  ASSERT_TRUE(settled_on(*window_)) << "the window manager never answered the request";

  // Another window made active after the request keeps the front.
  ASSERT_TRUE(server_->run({"xdotool", "windowactivate", "--sync", std::to_string(later)}));
  ASSERT_TRUE(settled_on(later));
  EXPECT_FALSE(window_focus::ask_front_again(window_->handle(), asked));
  EXPECT_EQ(window_focus::take_keyboard(window_->handle()), Hold::Elsewhere);
  EXPECT_EQ(root_window("_NET_ACTIVE_WINDOW"), later);

  // A request the window manager never answered (the window active when it
  // was asked still is) goes again, and the window comes to the front.
  window_focus::FrontRequest unanswered = asked;
  unanswered.active_before = later;
  EXPECT_TRUE(window_focus::ask_front_again(window_->handle(), unanswered));
  EXPECT_TRUE(settled_on(*window_)) << "the request sent again was not answered";
  // Nothing to send for the window that is active itself.
  unanswered.active_before = x_of(*window_);
  EXPECT_FALSE(window_focus::ask_front_again(window_->handle(), unanswered));
}

}  // namespace
}  // namespace palvoro::app
