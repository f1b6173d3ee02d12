/*
 * Puts values into a ui_kit::Host through the gui_memory functions and reads them back, checking
 * that a value never put, removed or held as another type reads as absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/src/common/gui_memory.h"
#include "ui-kit/src/host/fonts.h"

namespace palvoro {
namespace {

TEST(GuiMemory, ValuesLiveUnderTheirKeysAndReadAsAbsentOtherwise) {
  ui_kit::Host host;
  EXPECT_FALSE(gui_memory::get_drop_area(host));
  gui_memory::put_drop_area(host, {3, ui_kit::Rect{{1, 2}, {3, 4}}});
  ASSERT_TRUE(gui_memory::get_drop_area(host));
  EXPECT_EQ(gui_memory::get_drop_area(host)->id, 3u);
  gui_memory::remove_drop_area(host);
  // Stored with another type: absent.
  host.put(ui_kit::make_id(gui_memory::kSlideElementDropArea), 5);
  EXPECT_FALSE(gui_memory::get_drop_area(host));
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  // The menu has no separate open flag here: it counts as open from the put until the remove.
  gui_memory::put_camera_switch_menu(host, {7, {}, {}});
  EXPECT_EQ(gui_memory::get_camera_switch_menu(host)->layout_item, 7u);
  gui_memory::remove_camera_switch_menu(host);
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  gui_memory::put_gradient_editor_hovered(host, true);
  // The optional keeps a stored false apart from nothing stored.
  EXPECT_EQ(gui_memory::gradient_editor_hovered(host), std::optional<bool>(true));
}

}  // namespace
}  // namespace palvoro
