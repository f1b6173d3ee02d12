// The RandR monitor list and screen grabs against a private Xvfb.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>

#include "base/testing/testing.h"
#include "platform/src/display/monitors.h"
#include "platform/src/screen/screen_grabber.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

using display::Monitor;
using display::PixelRect;

// The tests connect through the default DISPLAY rather than through server_, and the member keeps
// the server alive until the test ends.
class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = testing::XvfbServer::start(640, 480);
    // The skip returns from SetUp at once, so a failed start is never dereferenced below, and
    // gtest then leaves the test body out. A body can therefore use server_ without a null check.
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
  std::unique_ptr<testing::XvfbServer> server_;
};

// The result points into `list`, so it holds only while that vector lives unchanged. An absent
// name gives null, which callers must rule out before reading a field.
const Monitor* find(const std::vector<Monitor>& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Monitor& m) { return m.device_name == name; });
  return it == list.end() ? nullptr : &*it;
}

TEST_F(X11Test, ListsVirtualMonitorsWithTheResourceDpi) {
  auto plain = display::monitors();
  PV_ASSERT_OK(plain);
  ASSERT_FALSE(plain->empty());
  EXPECT_EQ(plain->front().bounds, (PixelRect{0, 0, 640, 480}));
  EXPECT_EQ(plain->front().dpi, 0) << "no Xft.dpi is set yet";

  // xrandr takes width/mm x height/mm + x + y, so this is 320 × 480 pixels at the origin; "none"
  // ties the monitor to no output.
  PV_ASSERT_OK(server_->run({"xrandr", "--setmonitor", "PV-1", "320/100x480/150+0+0", "none"}));
  PV_ASSERT_OK(server_->run({"xrandr", "--setmonitor", "*PV-2", "320/100x240/75+320+0", "none"}));
  // The tab before 144 and the second Xft line check that the value is found past white space and
  // ends at its own line.
  PV_ASSERT_OK(server_->run({"xrdb", "-nocpp", "-merge"}, "Xft.dpi:\t144\nXft.antialias: 1\n"));

  auto list = display::monitors();
  PV_ASSERT_OK(list);
  const Monitor* a = find(*list, "PV-1");
  const Monitor* b = find(*list, "PV-2");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->bounds, (PixelRect{0, 0, 320, 480}));
  EXPECT_EQ(b->bounds, (PixelRect{320, 0, 320, 240}));
  EXPECT_EQ(b->work_area, b->bounds);
  EXPECT_EQ(a->dpi, 144);
  EXPECT_NE(a->handle, b->handle);
  EXPECT_FALSE(a->builtin);
  EXPECT_FALSE(a->primary);
  EXPECT_TRUE(b->primary) << "set primary by the leading * of xrandr";
}

TEST(X11NoDisplay, FailsWithTheReason) {
  // No server is expected at so high a display number, so connecting fails. Being a plain TEST,
  // this case also starts no server of its own.
  palvoro::test::ScopedEnv display("DISPLAY", ":65000");
  auto list = display::monitors();
  ASSERT_FALSE(list);
  EXPECT_NE(list.error().to_string().find("no X display is available"), std::string::npos);
  EXPECT_FALSE(screen::screen_capture_supported());
}

// Paints a window of one colour at a place on the screen and waits until the
// server has done so.
void paint(xcb_connection_t* c, xcb_screen_t* s, PixelRect r, std::uint32_t rgb) {
  xcb_window_t w = xcb_generate_id(c);
  // X reads these values in the order of the mask bits: the back pixel first, then
  // override-redirect, which keeps a window manager from moving the window.
  std::uint32_t values[] = {rgb, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, static_cast<std::int16_t>(r.x),
                    static_cast<std::int16_t>(r.y), static_cast<std::uint16_t>(r.width),
                    static_cast<std::uint16_t>(r.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, w);
  // The server handles one connection's requests in order, so this reply proves that the create
  // and map requests were processed. The caller owns the reply and frees it.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
}

TEST_F(X11Test, GrabsARectangleAsOpaqueBgra) {
  // The painted windows belong to this connection and vanish when it closes, so it stays open
  // until both grabs are checked.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  paint(c, s, {100, 50, 40, 30}, 0x102030);
  paint(c, s, {140, 50, 40, 30}, 0xA0B0C0);

  auto grabber = screen::ScreenGrabber::open();
  PV_ASSERT_OK(grabber);
  EXPECT_EQ((*grabber)->desktop_width(), 640u);
  EXPECT_TRUE((*grabber)->uses_shared_memory());
  std::vector<std::uint8_t> px;
  // Twice, so that the second grab reuses the shared segment.
  for (int round = 0; round < 2; ++round) {
    // The colours meet at x = 140 and the grab starts at x = 120, so columns 0 to 19 show the
    // first window and 20 to 39 the second.
    PV_ASSERT_OK((*grabber)->grab({120, 60, 40, 2}, px));
    ASSERT_EQ(px.size(), 40u * 2 * 4);
    auto at = [&](int x, int y) {
      // Rows are packed without padding: pixel (20, 1) starts at byte (40 + 20) * 4 = 240.
      const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * 40 + x) * 4];
      return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(at(19, 1), (std::array<int, 4>{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(at(20, 1), (std::array<int, 4>{0xC0, 0xB0, 0xA0, 255}));
  }
  xcb_disconnect(c);

  // In turn: a right edge at 641, an empty width, a negative start and a bottom edge at 481, on a
  // 640 × 480 screen.
  for (PixelRect bad : {PixelRect{600, 0, 41, 10}, PixelRect{0, 0, 0, 10}, PixelRect{-1, 0, 10, 10},
                        PixelRect{0, 470, 10, 11}}) {
    auto r = (*grabber)->grab(bad, px);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
  }
}

}  // namespace
}  // namespace palvoro::platform
