// The screen eyedropper on a private Xvfb (its grabs and the pointer are its
// own, whatever other tests do on the shared display): a window of a known
// colour clicked with xdotool gives that colour; Escape and a secondary click
// give none; another token gets nothing.

#include "editor/src/sidebar/eyedropper.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::eyedropper {
namespace {

using namespace std::chrono_literals;

TEST(Eyedropper, BytesToColour) {
  EXPECT_EQ(from_bytes(255, 255, 255), (Rgb{1, 1, 1}));
  const Rgb c = from_bytes(153, 102, 51);
  EXPECT_FLOAT_EQ(c.red, 0.6f);
  EXPECT_FLOAT_EQ(c.green, 0.4f);
  EXPECT_FLOAT_EQ(c.blue, 0.2f);
}

// A 200 × 200 window of one colour at (100, 100), kept out of the window
// manager's hands.
class ColourWindow {
 public:
  explicit ColourWindow(std::uint32_t rgb) : c_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    w_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {rgb, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, screen->root, 100, 100, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(c_, w_);
    xcb_clear_area(c_, 0, w_, 0, 0, 200, 200);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // the server has done it all
  }
  ~ColourWindow() { xcb_disconnect(c_); }

 private:
  xcb_connection_t* c_;
  xcb_window_t w_ = 0;
};

// Runs xdotool once the pick's window is there.
void when_picking(const std::string& action) {
  test::run_command("timeout 10 xdotool search --sync --name 'Pick a colour' >/dev/null 2>&1; timeout 10 xdotool " +
                    action);
}

TEST(Eyedropper, PicksTheColourUnderAClickAndNothingOtherwise) {
  if (test::run_command("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
  auto server = platform::testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << server.error().to_string();
  test::ScopedEnv display("DISPLAY", (*server)->display());
  ColourWindow window(0x996633);

  start(11);
  when_picking("mousemove 200 200 click 1");
  ASSERT_TRUE(wait_for_result(11, 15s)) << "the pick did not end";
  EXPECT_FALSE(take_result(12)) << "another token gets nothing";
  auto got = take_result(11);
  ASSERT_TRUE(got);
  ASSERT_TRUE(*got) << "no colour";
  EXPECT_NEAR((*got)->red, 0.6, 1e-6);
  EXPECT_NEAR((*got)->green, 0.4, 1e-6);
  EXPECT_NEAR((*got)->blue, 0.2, 1e-6);
  EXPECT_FALSE(take_result(11)) << "taken once";

  for (const char* cancel : {"key Escape", "mousemove 150 150 click 3"}) {
    start(21);
    when_picking(cancel);
    ASSERT_TRUE(wait_for_result(21, 15s)) << cancel;
    auto none = take_result(21);
    ASSERT_TRUE(none) << cancel;
    EXPECT_FALSE(*none) << cancel;
  }
}

}  // namespace
}  // namespace palvoro::eyedropper
