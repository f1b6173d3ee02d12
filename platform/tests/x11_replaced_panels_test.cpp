// A panel window that another X client destroys (a control bar killed by a
// tool while a take runs) comes back, on a private Xvfb: a new window in the
// same place and size, shown again if it was shown, still left out of
// captures, and its owner is told the new id; a hidden one comes back
// hidden, and one the program closes itself stays closed.

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/src/linux/x11_windows.h"
#include "platform/src/panels/ignored_events.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

struct Replaced : panels::IgnoredEvents {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;
  int repaints = 0;
  void window_replaced(std::uint32_t old_id, std::uint32_t new_id) override { ids.emplace_back(old_id, new_id); }
  void repaint_requested() override { ++repaints; }
};

// Handles the panels' events until `done` holds, waiting on the panel
// connection (10 s at most).
template <class F>
bool dispatch_until(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{panels::connection_fd(), POLLIN, 0};
    (void)::poll(&p, 1, 100);
    panels::dispatch_pending();
  }
  return true;
}

TEST(ReplacedPanels, AWindowDestroyedByAnotherClientComesBack) {
  auto server = testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  Replaced shown_events, hidden_events, closed_events;
  auto make = [](Replaced& events, std::int32_t x, std::int32_t y) {
    auto w = panels::Window::create(panels::WindowOptions{}, &events);
    EXPECT_TRUE(w) << w.error().to_string();
    if (!w) return std::unique_ptr<panels::Window>();
    (*w)->set_geometry(x, y, 80, 40);
    const std::vector<std::uint8_t> pixels(80 * 40 * 4, 255);
    (*w)->present(pixels.data(), 80, 40);
    return std::move(*w);
  };
  auto shown = make(shown_events, 50, 60);
  auto hidden = make(hidden_events, 300, 200);
  auto closed = make(closed_events, 400, 300);
  ASSERT_TRUE(shown && hidden && closed);
  shown->set_click_through(true);
  shown->show();
  closed->show();
  panels::sync();
  const std::uint32_t first = shown->id();
  const std::uint32_t hidden_first = hidden->id();
  ASSERT_TRUE(screen::window_mapped(first));

  // Another client destroys two of them; the program closes the third.
  xcb_connection_t* other = xcb_connect((*server)->display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  xcb_destroy_window(other, first);
  xcb_destroy_window(other, hidden_first);
  xcb_flush(other);
  closed.reset();
  ASSERT_TRUE(dispatch_until([&] { return !shown_events.ids.empty() && !hidden_events.ids.empty(); }));

  ASSERT_EQ(shown_events.ids.size(), 1u);
  EXPECT_EQ(shown_events.ids[0].first, first);
  EXPECT_EQ(shown_events.ids[0].second, shown->id());
  EXPECT_NE(shown->id(), first);
  EXPECT_TRUE(shown->visible());
  panels::sync();
  EXPECT_TRUE(screen::window_mapped(shown->id()));
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(other, xcb_get_geometry(other, shown->id()), nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->x, 50);
  EXPECT_EQ(g->y, 60);
  EXPECT_EQ(g->width, 80);
  EXPECT_EQ(g->height, 40);
  std::free(g);
  // Still left out of captures.
  const std::string atom_name(x11::kCaptureExcludedAtom);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      other, xcb_intern_atom(other, 1, static_cast<std::uint16_t>(atom_name.size()), atom_name.data()), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_get_property_reply_t* prop = xcb_get_property_reply(
      other, xcb_get_property(other, 0, shown->id(), atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(xcb_get_property_value_length(prop), 4);
  std::free(prop);
  std::free(atom);

  // The hidden one is back, hidden.
  ASSERT_EQ(hidden_events.ids.size(), 1u);
  EXPECT_NE(hidden->id(), hidden_first);
  EXPECT_FALSE(hidden->visible());
  EXPECT_FALSE(screen::window_mapped(hidden->id()));
  // The one the program closed is not made again.
  EXPECT_TRUE(closed_events.ids.empty());

  // Destroyed again, it comes back again: the owner hears each time.
  xcb_destroy_window(other, shown->id());
  xcb_flush(other);
  ASSERT_TRUE(dispatch_until([&] { return shown_events.ids.size() == 2; }));
  EXPECT_TRUE(shown->visible());
  xcb_disconnect(other);
}

// Another client kills the panels' client (a window manager's force quit,
// a kill tool pointed at one panel): the server ends the whole connection,
// and the panels move to a new one, each shown as it was.
TEST(ReplacedPanels, PanelsWhoseConnectionWasKilledComeBackOnANewOne) {
  auto server = testing::XvfbServer::start(640, 480);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  Replaced bar_events, hidden_events;
  auto bar = panels::Window::create(panels::WindowOptions{}, &bar_events);
  auto hidden = panels::Window::create(panels::WindowOptions{}, &hidden_events);
  ASSERT_TRUE(bar && hidden);
  (*bar)->set_geometry(50, 60, 80, 40);
  const std::vector<std::uint8_t> pixels(80 * 40 * 4, 255);
  (*bar)->present(pixels.data(), 80, 40);
  (*bar)->show();
  panels::sync();
  const std::uint32_t first = (*bar)->id();
  const int first_fd = panels::connection_fd();
  ASSERT_GE(first_fd, 0);

  xcb_connection_t* other = xcb_connect((*server)->display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  xcb_kill_client(other, first);
  xcb_flush(other);
  ASSERT_TRUE(dispatch_until([&] { return !bar_events.ids.empty(); }));
  EXPECT_GE(panels::connection_fd(), 0);
  EXPECT_EQ(bar_events.ids[0].first, first);
  EXPECT_EQ((*bar)->id(), bar_events.ids[0].second);
  EXPECT_TRUE((*bar)->visible());
  ASSERT_EQ(hidden_events.ids.size(), 1u);
  EXPECT_FALSE((*hidden)->visible());
  // The owner draws it again, and it is on the screen.
  (*bar)->present(pixels.data(), 80, 40);
  panels::sync();
  EXPECT_TRUE(screen::window_mapped((*bar)->id()));
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(other, xcb_get_geometry(other, (*bar)->id()), nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->x, 50);
  EXPECT_EQ(g->width, 80);
  std::free(g);
  // Events reach it on the new connection: a window of its own that is
  // destroyed comes back again.
  xcb_destroy_window(other, (*bar)->id());
  xcb_flush(other);
  EXPECT_TRUE(dispatch_until([&] { return bar_events.ids.size() == 2; }));
  xcb_disconnect(other);
}

}  // namespace
}  // namespace palvoro::platform
