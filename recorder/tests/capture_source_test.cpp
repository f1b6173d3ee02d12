// Turning the configured capture target into what the screen capture uses.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>

#include <fmt/format.h>

#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/capture_source.h"

namespace palvoro {
namespace {

using display::Display;
using display::PixelRect;

// Checks how resolve_capture_source turns a target into a display or window plus, for an area, a
// rectangle in the display's own pixels. The pure tests share this two-display layout: display 1
// covers 1920x1200 points at scale 1.5, and display 2 begins at x = 1920 in points but 2880 in
// pixels. place_logical has to run last, since it derives the logical origins from the bounds and
// scales set before it. The fixture tests use a private X server instead and call the overloads
// that take no list.
std::vector<Display> two_displays() {
  std::vector<Display> list(2);
  list[0].id = 1;
  list[0].scale = 1.5;
  list[0].bounds = {0, 0, 2880, 1800};
  list[0].primary = true;
  list[1].id = 2;
  list[1].bounds = {2880, 0, 1920, 1080};
  display::place_logical(list);
  return list;
}

CaptureTarget area(double x, double y, double w, double h) { return capture_target::Area{Rect{x, y, w, h}}; }

// The target is given in global logical points, while the resulting area counts pixels from the
// display's own corner. On display 1, x = 10.2 becomes 15.3 and is cut to 15, and 300 points
// become 450 pixels.
TEST(CaptureSourceTest, ResolvesAreasInPhysicalPixels) {
  struct Case {
    const char* name;
    std::uint32_t display;
    CaptureTarget target;
    Rect bounds;
    CaptureArea area;
  };
  // Clipping comes out in both results: x = 3740 with width 400 keeps 3840 - 3740 = 100 points,
  // and the area starts at 3740 - 1920 = 1820. In the last case a width of 801 has no column left
  // on the right, so the start moves back from 3039 to 3038, which is 1118 on the display.
  const std::vector<Case> cases = {
      {"scaled display", 1, area(10.2, 20, 300, 200), {10.2, 20, 300, 200}, {15, 30, 450, 300}},
      {"smallest accepted", 2, area(1920, 0, 16, 16), {1920, 0, 16, 16}, {0, 0, 16, 16}},
      {"half outside: clipped to the display", 2, area(3740, 1000, 400, 400), {3740, 1000, 100, 80},
       {1820, 1000, 100, 80}},
      {"reaching back over the left edge", 2, area(1800, -50, 200, 100), {1920, 0, 80, 50}, {0, 0, 80, 50}},
      // The video's sides are even: an odd side takes in the next row or
      // column of the display, or the one before at its far edge.
      {"odd height", 2, area(2020, 100, 800, 375), {2020, 100, 800, 376}, {100, 100, 800, 376}},
      {"odd sides at the far edges", 2, area(3840 - 801, 1080 - 375, 801, 375), {3039 - 1, 704, 802, 376},
       {1118, 704, 802, 376}},
  };
  const auto list = two_displays();
  test::for_each_case(cases, [&](const Case& c) {
    auto r = resolve_capture_source(list, c.display, c.target);
    PV_ASSERT_OK(r);
    EXPECT_EQ(r->kind, CaptureKind::Display);
    EXPECT_EQ(r->display.id, c.display);
    // The optionals are asserted before they are dereferenced below, so an unset one ends the case
    // with a failure.
    ASSERT_TRUE(r->capture_bounds);
    EXPECT_EQ(*r->capture_bounds, c.bounds);
    ASSERT_TRUE(r->area);
    EXPECT_EQ(*r->area, c.area);
  });
}

TEST(CaptureSourceTest, RefusesWhatCannotBeCaptured) {
  struct Case {
    const char* name;
    std::uint32_t display;
    CaptureTarget target;
    std::string message;
  };
  // The size limit applies to pixels: 10 points at scale 1.5 give 15, one short of the 16 accepted
  // above. The "outside" area lies wholly on display 1, so nothing of it is left on display 2, and
  // NaN ends in the same error.
  const std::vector<Case> cases = {
      {"too small", 1, area(0, 0, 100, 10), "the capture area is outside display 1 or too small"},
      {"outside", 2, area(0, 0, 500, 500), "the capture area is outside display 2 or too small"},
      {"not a number", 2, area(std::nan(""), 0, 500, 500), "the capture area is outside display 2 or too small"},
      {"unknown display", 3, capture_target::Display{}, "display 3 is not connected (displays: [1, 2])"},
      {"device", 1, capture_target::Device{"cam"}, "device capture does not use screen capture"},
  };
  const auto list = two_displays();
  test::for_each_case(cases, [&](const Case& c) {
    auto r = resolve_capture_source(list, c.display, c.target);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), c.message);
  });
  // With no displays the list in the message is printed as empty brackets.
  EXPECT_EQ(display_not_connected({}, 4).to_string(), "display 4 is not connected (displays: [])");
}

TEST(CaptureSourceTest, ResolvesAWholeDisplay) {
  const auto list = two_displays();
  auto r = resolve_capture_source(list, 2, capture_target::Display{});
  PV_ASSERT_OK(r);
  EXPECT_EQ(r->kind, CaptureKind::Display);
  EXPECT_EQ(r->display, list[1]);
  // Unset bounds and area are how a whole display is told apart from an area that happens to cover
  // all of it.
  EXPECT_FALSE(r->capture_bounds);
  EXPECT_FALSE(r->area);
}

// Against a real X display: the display list from its monitors and DPI, and
// window targets from its windows.
class CaptureSourceX11Test : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so the tests below can use
  // server_ without checking it.
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start(1280, 720);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
  // Held by the fixture so that the X server lives as long as the test that talks to it.
  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(CaptureSourceX11Test, ListsMonitorsInLogicalPoints) {
  // The geometry is width/mm x height/mm + x + y, so the two monitors split the 1280 pixel screen
  // in halves. The digits at the end of the names become the ids 7 and 8.
  PV_ASSERT_OK(server_->run({"xrandr", "--setmonitor", "PV-7", "640/100x720/150+0+0", "none"}));
  PV_ASSERT_OK(server_->run({"xrandr", "--setmonitor", "PV-8", "640/100x720/150+640+0", "none"}));
  // 192 / 96 gives the scale of 2 expected below; the millimetre sizes, at about 163 dpi across,
  // would give another value.
  PV_ASSERT_OK(server_->run({"xrdb", "-nocpp", "-merge"}, "Xft.dpi: 192\n"));
  auto list = display::list();
  // These point into list, which must stay unchanged while they are in use.
  const Display* a = nullptr;
  const Display* b = nullptr;
  for (const auto& d : list) {
    if (d.id == 7) a = &d;
    if (d.id == 8) b = &d;
  }
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->scale, 2.0);
  EXPECT_EQ(a->bounds, (PixelRect{0, 0, 640, 720}));
  // 640 pixels at scale 2 are 320 points. Only the difference is checked, so the test doesn't
  // depend on where the first monitor is placed.
  EXPECT_EQ(b->logical_origin.x - a->logical_origin.x, 320);

  auto r = resolve_capture_source(8, area(b->logical_origin.x + 10, 0, 100, 50));
  PV_ASSERT_OK(r);
  EXPECT_EQ(*r->area, (CaptureArea{20, 0, 200, 100}));
  EXPECT_EQ(display::info(8).pixel_width, 640u);
  EXPECT_EQ(display::name(8), "Display 8");
  EXPECT_FALSE(display::is_builtin(8));
  PV_EXPECT_OK(display::ensure_screen_capture_supported());
}

TEST_F(CaptureSourceX11Test, ResolvesWindows) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect reports failure through the connection's error state and not by a null pointer.
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto make_window = [&](bool map) {
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 100, 50, 300, 200, 2, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    if (map) xcb_map_window(c, w);
    // Requests are buffered, and the server handles those of one connection in order. Waiting for
    // a reply therefore proves that the window exists before another connection asks about it. The
    // reply is allocated by xcb and has to be freed here.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    return w;
  };
  const xcb_window_t shown = make_window(true);
  const xcb_window_t hidden = make_window(false);
  const std::uint32_t id = display::primary_id();

  auto r = resolve_capture_source(id, capture_target::Window{shown});
  PV_ASSERT_OK(r);
  EXPECT_EQ(r->kind, CaptureKind::Window);
  EXPECT_EQ(r->window, shown);
  // The border counts: 300 + 2 * 2 = 304 and 200 + 2 * 2 = 204. The origin stays at 100, 50
  // because X positions a window by the outer corner of its border.
  EXPECT_EQ(r->capture_bounds, (Rect{100, 50, 304, 204}));
  EXPECT_FALSE(r->area);

  // The window exists but was not mapped, which gives a different error from a window that is
  // gone.
  auto unmapped = resolve_capture_source(id, capture_target::Window{hidden});
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error().to_string(), fmt::format("window {} has no size on screen", hidden));

  xcb_destroy_window(c, shown);
  // Without this round trip the destroy request could still be in the buffer, and the window would
  // still be found.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  auto closed = resolve_capture_source(id, capture_target::Window{shown});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().to_string(), fmt::format("window {} is not capturable (closed?)", shown));
  xcb_disconnect(c);
}

}  // namespace
}  // namespace palvoro
