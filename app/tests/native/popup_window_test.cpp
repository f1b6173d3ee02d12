// The popup menu as a real window under a private Xvfb: opened, driven by
// keys, the pointer and a press outside, and looked at.

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "app/src/native/popup_menu.h"
#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::popup_menu {
namespace {

using namespace std::chrono;

bool pump_until(const std::function<bool()>& done, milliseconds limit = seconds(10)) {
  const auto deadline = steady_clock::now() + limit;
  while (!done()) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    if (!platform::panels::has_pending()) {
      pollfd p{platform::panels::connection_fd(), POLLIN, 0};
      ::poll(&p, 1, int(std::min<long long>(left, 100)));
    }
    platform::panels::dispatch_pending();
  }
  return true;
}

std::vector<Entry> entries() {
  return {Entry::item("New Recording…", 1, true, false, "Ctrl+Alt+Shift+2"),
          Entry::item("Speaker Notes", 2, true, true),
          Entry::separator(),
          Entry::submenu("Recent Projects", {Entry::item("Trip & Co", 3), Entry::item("Demo", 4)}),
          Entry::item("No agent connected", 0, false),
          Entry::item("Quit Palvoro", 5)};
}

class PopupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start(800, 600);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
  void TearDown() override { close(); }
  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(PopupWindowTest, KeysPointerAndPressOutside) {
  std::optional<std::uint32_t> chosen;
  show(entries(), Placement{40, 40, std::nullopt, false}, [&](std::uint32_t id) { chosen = id; });
  ASSERT_TRUE(is_open());
  // The menu has the keyboard once the server mapped it.
  ASSERT_TRUE(pump_until([] { return platform::panels::focused_window() > 1; }));
  // Down to "Recent Projects", Right opens it, Down to the second row, Return.
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Down", "Down", "Down", "Right"}));
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Down", "Return"}));
  ASSERT_TRUE(pump_until([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, 4u);
  EXPECT_FALSE(is_open());

  // The same server again (the panel connection is one per process): a
  // menu under its button, opened by hovering, looked at, then dismissed by
  // a press outside.
  chosen.reset();
  show(entries(), Placement{40, 40, PixelRect{40, 10, 120, 38}, false}, [&](std::uint32_t id) { chosen = id; });
  ASSERT_TRUE(pump_until([] { return platform::panels::focused_window() > 1; }));
  // Rows from the top: 4 of padding, two items of 24, a separator of 9, then
  // "Recent Projects" at 61..85 below the menu's top (40).
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "80", "112"}));  // over "Recent Projects": opens it
  ASSERT_TRUE(pump_until([] { return open_levels() == 2; }));

  // The screen with the open menu, for a person to look at.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto* img = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 480, 300, ~0u), nullptr);
  ASSERT_NE(img, nullptr);
  const std::uint8_t* bgrx = xcb_get_image_data(img);
  std::vector<std::uint8_t> rgba(480 * 300 * 4);
  for (std::size_t i = 0; i < 480 * 300; ++i) {
    rgba[i * 4] = bgrx[i * 4 + 2];
    rgba[i * 4 + 1] = bgrx[i * 4 + 1];
    rgba[i * 4 + 2] = bgrx[i * 4];
    rgba[i * 4 + 3] = 255;
  }
  free(img);
  xcb_disconnect(c);
  auto png = exporting::encode_png(rgba, 480, 300);
  PV_ASSERT_OK(png);
  const auto out = std::filesystem::temp_directory_path() / "palvoro-popup-menu.png";
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  std::cout << "open menu: " << out.string() << "\n";

  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "700", "500", "click", "1"}));
  ASSERT_TRUE(pump_until([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, 0u);
}

TEST_F(PopupWindowTest, AClickOnASubmenuRowOpensItAndKeepsTheMenu) {
  std::optional<std::uint32_t> chosen;
  show(entries(), Placement{40, 40, std::nullopt, false}, [&](std::uint32_t id) { chosen = id; });
  ASSERT_TRUE(pump_until([] { return platform::panels::focused_window() > 1; }));
  // Straight onto "Recent Projects" and clicked, before the menu saw the
  // pointer arrive.
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "80", "112", "click", "1"}));
  ASSERT_TRUE(pump_until([] { return open_levels() == 2; })) << "levels: " << open_levels();
  // Whatever else the click brought is taken in: the menu does not close.
  (void)pump_until([] { return !is_open(); }, milliseconds(1000));
  EXPECT_TRUE(is_open());
  EXPECT_EQ(open_levels(), 2u);
  EXPECT_FALSE(chosen.has_value());
}

// With a window manager, which gives the keyboard to a window of its own
// choosing when the focused window goes away: a submenu closed by Escape
// leaves the keyboard with the menu, so a second Escape closes it.
class PopupWindowManagedTest : public PopupWindowTest {
 protected:
  void SetUp() override {
    platform::testing::XvfbOptions o;
    o.width = 800;
    o.height = 600;
    o.window_manager = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no X display with a window manager for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
};

TEST_F(PopupWindowManagedTest, EscapeClosesASubmenuThenTheMenu) {
  std::optional<std::uint32_t> chosen;
  show(entries(), Placement{40, 40, std::nullopt, false}, [&](std::uint32_t id) { chosen = id; });
  ASSERT_TRUE(pump_until([] { return platform::panels::focused_window() > 1; }));
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Down", "Down", "Down", "Right"}));
  ASSERT_TRUE(pump_until([] { return open_levels() == 2; }));
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Escape"}));
  ASSERT_TRUE(pump_until([] { return open_levels() == 1; }));
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Escape"}));
  EXPECT_TRUE(pump_until([&] { return chosen.has_value(); })) << "the second Escape did not reach the menu";
  EXPECT_FALSE(is_open());
}

}  // namespace
}  // namespace palvoro::popup_menu
