/*
 * Stores values in a bare interface host and reads them back by key, then takes key presses out of
 * a frame's input. The stored values need no frame, while the shortcut checks run between
 * begin_frame and end_frame, where the presses are available.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/src/pieces/gui_memory.h"
#include "ui-kit/src/host/fonts.h"

namespace palvoro {
namespace {

TEST(GuiMemory, ValuesLiveUnderTheirKeysAndReadAsAbsentOtherwise) {
  ui_kit::Host host;
  EXPECT_FALSE(gui_memory::get_rect(host, gui_memory::kCropModeProbe));
  gui_memory::put_rect(host, gui_memory::kCropModeProbe, ui_kit::Rect{{1, 2}, {3, 4}});
  ASSERT_TRUE(gui_memory::get_rect(host, gui_memory::kCropModeProbe));
  EXPECT_FALSE(gui_memory::get_rect(host, gui_memory::kCameraDragProbe));
  // Stored with another type: absent.
  host.put(ui_kit::make_id(gui_memory::kSlideElementDropArea), 5);
  EXPECT_FALSE(gui_memory::get_drop_area(host));
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  gui_memory::put_camera_switch_menu(host, {7, {}, {}});
  EXPECT_EQ(gui_memory::get_camera_switch_menu(host)->layout_item, 7u);
  gui_memory::remove_camera_switch_menu(host);
  EXPECT_FALSE(gui_memory::is_camera_switch_menu_open(host));
  gui_memory::put_gradient_editor_hovered(host, true);
  EXPECT_EQ(gui_memory::gradient_editor_hovered(host), std::optional<bool>(true));
}

TEST(EditorInput, ConsumedShortcuts) {
  ui_kit::Host host;
  ui_kit::FrameInput in;
  // Two equal presses in one frame tell apart taking one press from clearing them all.
  in.keys = {{ui_kit::Key::Z, false, true}, {ui_kit::Key::Z, false, true}};
  host.begin_frame(in);
  ui_kit::KeyPress ctrl{ui_kit::Key::Z, false, true};
  ui_kit::KeyPress ctrl_shift{ui_kit::Key::Z, true, true};
  // The modifiers have to match exactly: a pattern with shift does not take a press made without
  // it. The failed attempt also removes nothing, or the two calls that follow could not both
  // succeed.
  EXPECT_FALSE(editor_input::consume_shortcut(host, ctrl_shift, ui_kit::Key::Z));
  EXPECT_TRUE(editor_input::consume_shortcut(host, ctrl, ui_kit::Key::Z));
  EXPECT_TRUE(host.key_pressed(ui_kit::Key::Z));  // the second press stays
  EXPECT_TRUE(editor_input::consume_shortcut(host, ctrl, ui_kit::Key::Z));
  EXPECT_FALSE(host.key_pressed(ui_kit::Key::Z));
  host.end_frame();
}

}  // namespace
}  // namespace palvoro
