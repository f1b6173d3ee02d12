// Panels over the place a take records from the desktop's own pictures
// stay unmapped while it records (the desktop would draw them whatever
// their opacity), on a private Xvfb: shown, moved there, or hidden
// meanwhile, and mapped again when the take ends; under a window manager,
// also a panel it manages, found inside its frame, and none of the
// program's other managed windows.

#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/src/panels/ignored_events.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/src/linux/x11_windows.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

TEST(HeldPanels, PanelsOverTheRecordedPlaceStayUnmappedUntilTheTakeEnds) {
  auto server = testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  panels::IgnoredEvents events;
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

// Whether `done` holds before the bound, the panels' events handled
// meanwhile; the bound only ends a test that would otherwise hang.
bool settles(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    panels::dispatch_pending();
    panels::sync();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(HeldPanels, AManagedPanelIsHeldInsideItsFrameAndComesBackWhereItWas) {
  testing::XvfbOptions options;
  options.width = 640;
  options.height = 480;
  options.window_manager = true;
  auto server = testing::XvfbServer::start(options);
  if (!server) GTEST_SKIP() << "no X display with a window manager for this test: " << server.error().to_string();
  xcb_connection_t* c = xcb_connect((*server)->display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto intern = [&](std::string_view name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  auto at_root = [&](xcb_window_t w) {
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
    const std::pair<int, int> at = t ? std::pair<int, int>{t->dst_x, t->dst_y} : std::pair<int, int>{-1, -1};
    std::free(t);
    return at;
  };

  panels::IgnoredEvents events;
  panels::WindowOptions o;
  o.managed = true;
  o.focusable = true;
  auto made = panels::Window::create(o, &events);
  ASSERT_TRUE(made) << made.error().to_string();
  auto& launcher = *made;
  launcher->set_geometry(100, 100, 80, 40);
  const std::vector<std::uint8_t> pixels(80 * 40 * 4, 255);
  launcher->present(pixels.data(), 80, 40);
  launcher->show();

  // Another managed window of the program, left out of captures too (its
  // main window): a take never unmaps it.
  const xcb_window_t main = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, main, screen->root, 60, 60, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid()), one = 1;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, main, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, main, intern(x11::kCaptureExcludedAtom), XCB_ATOM_CARDINAL, 32, 1,
                      &one);
  xcb_map_window(c, main);
  xcb_flush(c);
  ASSERT_TRUE(settles([&] { return screen::window_mapped(launcher->id()) && screen::window_mapped(main); }));
  EXPECT_EQ(at_root(launcher->id()), (std::pair<int, int>{100, 100}));
  EXPECT_TRUE(screen::own_panel_under(120, 110)) << "a press on it lands on a panel of ours";
  EXPECT_FALSE(screen::own_panel_under(300, 220)) << "the main window is not a panel";

  // The take begins over both: the panel alone leaves the screen.
  const display::PixelRect recorded{0, 0, 320, 240};
  screen::set_recorded_region(recorded);
  auto held = screen::hold_own_windows_off(recorded);
  ASSERT_TRUE(held) << held.error().to_string();
  EXPECT_EQ(*held, 1u);
  EXPECT_FALSE(screen::window_mapped(launcher->id()));
  EXPECT_TRUE(screen::window_mapped(main));
  EXPECT_TRUE(launcher->visible()) << "the program still counts it as shown";
  // Shown again meanwhile (the program shows it anew), it stays off.
  launcher->show();
  panels::sync();
  EXPECT_FALSE(screen::window_mapped(launcher->id()));

  // The take ends: the window manager has it again, where it was.
  screen::set_recorded_region(std::nullopt);
  screen::release_held_windows();
  EXPECT_TRUE(settles([&] {
    return screen::window_mapped(launcher->id()) && at_root(launcher->id()) == std::pair<int, int>{100, 100};
  })) << "at " << at_root(launcher->id()).first << ", " << at_root(launcher->id()).second;
  xcb_get_property_reply_t* state = xcb_get_property_reply(
      c, xcb_get_property(c, 0, launcher->id(), intern("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 16), nullptr);
  ASSERT_TRUE(state);
  const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
  const int n = xcb_get_property_value_length(state) / 4;
  EXPECT_NE(std::find(states, states + n, intern("_NET_WM_STATE_ABOVE")), states + n) << "kept above again";
  std::free(state);
  launcher.reset();
  panels::dispatch_pending();
  xcb_disconnect(c);
}

}  // namespace
}  // namespace palvoro::platform
