// Panels over the place a take records from the desktop's own pictures
// stay unmapped while it records (the desktop would draw them whatever
// their opacity), on a private Xvfb: shown, moved there, or hidden
// meanwhile, and mapped again when the take ends.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/src/panels/panel_windows.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

struct Quiet : panels::WindowEvents {
  void pointer_moved(std::int32_t, std::int32_t) override {}
  void left_down(std::int32_t, std::int32_t, std::uint32_t) override {}
  void left_up(std::int32_t, std::int32_t) override {}
  void pointer_left() override {}
  void capture_lost() override {}
  void key_down(const Key&) override {}
  void timer(std::uint32_t) override {}
  void repaint_requested() override {}
};

TEST(HeldPanels, PanelsOverTheRecordedPlaceStayUnmappedUntilTheTakeEnds) {
  auto server = testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  Quiet events;
  auto panel = [&](std::int32_t x, std::int32_t y, bool excluded) {
    panels::WindowOptions o;
    o.excluded_from_capture = excluded;
    auto w = panels::Window::create(o, &events);
    EXPECT_TRUE(w) << w.error().to_string();
    if (!w) return std::unique_ptr<panels::Window>();
    (*w)->set_geometry(x, y, 80, 40);
    const std::vector<std::uint8_t> pixels(80 * 40 * 4, 255);
    (*w)->present(pixels.data(), 80, 40);
    return std::move(*w);
  };
  auto over = panel(100, 100, true);
  auto beside = panel(400, 300, true);
  auto filmed = panel(120, 120, false);  // the person asked to film our panels
  ASSERT_TRUE(over && beside && filmed);

  screen::set_recorded_region(display::PixelRect{0, 0, 320, 240});
  over->show();
  beside->show();
  filmed->show();
  panels::sync();
  EXPECT_FALSE(screen::window_mapped(over->id()));
  EXPECT_TRUE(over->visible()) << "the program still counts it as shown";
  EXPECT_TRUE(screen::window_mapped(beside->id()));
  EXPECT_TRUE(screen::window_mapped(filmed->id()));

  // Moved onto the recorded place, a shown panel leaves the screen too.
  beside->move(200, 150);
  panels::sync();
  EXPECT_FALSE(screen::window_mapped(beside->id()));
  // One the program hides meanwhile is not brought back by the take's end.
  beside->hide();
  panels::sync();

  screen::set_recorded_region(std::nullopt);
  screen::release_held_windows();
  EXPECT_TRUE(screen::window_mapped(over->id()));
  EXPECT_FALSE(screen::window_mapped(beside->id()));
  EXPECT_TRUE(screen::window_mapped(filmed->id()));
}

}  // namespace
}  // namespace palvoro::platform
