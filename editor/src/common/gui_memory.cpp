/*
 * Stores single values in the host's memory under ids made from fixed keys, so that pieces of the
 * interface can share them without calling each other. The getters return copies, and an empty
 * optional means that nothing of that type was found under the key. take_enter works on the host's
 * key presses instead.
 */
#include "editor/src/common/gui_memory.h"

namespace palvoro {

namespace gui_memory {

namespace {
ui_kit::Id key_id(std::string_view key) { return ui_kit::make_id(key); }
}  // namespace

std::optional<CameraSwitchMenu> get_camera_switch_menu(ui_kit::Host& host) {
  // Returning `*v` copies the menu, so changes to the result reach the host only through another
  // put.
  if (auto* v = host.get<CameraSwitchMenu>(key_id(kCameraSwitchMenu))) return *v;
  return std::nullopt;
}
// There is no separate open flag: putting a menu opens it and removing it closes it.
bool is_camera_switch_menu_open(ui_kit::Host& host) { return get_camera_switch_menu(host).has_value(); }
void remove_camera_switch_menu(ui_kit::Host& host) { host.forget(key_id(kCameraSwitchMenu)); }
void put_camera_switch_menu(ui_kit::Host& host, CameraSwitchMenu menu) { host.put(key_id(kCameraSwitchMenu), menu); }

std::optional<DropArea> get_drop_area(ui_kit::Host& host) {
  if (auto* v = host.get<DropArea>(key_id(kSlideElementDropArea))) return *v;
  return std::nullopt;
}
void put_drop_area(ui_kit::Host& host, DropArea area) { host.put(key_id(kSlideElementDropArea), area); }
void remove_drop_area(ui_kit::Host& host) { host.forget(key_id(kSlideElementDropArea)); }

// Keeps "nothing stored" apart from a stored false. Testing the optional alone is true for both
// stored values, so callers have to look at the bool inside.
std::optional<bool> gradient_editor_hovered(ui_kit::Host& host) {
  if (auto* v = host.get<bool>(key_id(kGradientEditorHovered))) return *v;
  return std::nullopt;
}
void put_gradient_editor_hovered(ui_kit::Host& host, bool hovered) {
  host.put(key_id(kGradientEditorHovered), hovered);
}

}  // namespace gui_memory

}  // namespace palvoro

namespace palvoro::editor_input {

bool take_enter(ui_kit::Host& host) {
  // Enter with a modifier fails the test and stays available to other readers.
  return host.consume_key_if(
      [](const ui_kit::KeyPress& k) { return k.key == ui_kit::Key::Enter && !k.ctrl && !k.alt && !k.shift && !k.command; });
}

}  // namespace palvoro::editor_input
