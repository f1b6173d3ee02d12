#pragma once
// Values the editor's interface pieces leave for each other in the kit's
// memory under fixed keys: the camera switch menu a lane opens, the slide's
// drop area and whether a gradient editor is under the pointer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro {

namespace gui_memory {

inline constexpr std::string_view kCameraSwitchMenu = "camera-switch-menu";
inline constexpr std::string_view kSlideElementDropArea = "slide-element-drop-area";
inline constexpr std::string_view kGradientEditorHovered = "hbrs-gradient-editor-hovered";

struct CameraSwitchMenu {
  std::uint64_t layout_item = 0;  // 0: no item, the menu works on `time_ms`
  ui_kit::Rect anchor;
  ui_kit::Rect block;
  double time_ms = 0;     // the output time the menu was opened at
  bool anchored = false;  // placed over `anchor` rather than the window's centre
};

struct DropArea {
  std::uint64_t id = 0;
  ui_kit::Rect rect;
};

std::optional<CameraSwitchMenu> get_camera_switch_menu(ui_kit::Host& host);
bool is_camera_switch_menu_open(ui_kit::Host& host);
void remove_camera_switch_menu(ui_kit::Host& host);
void put_camera_switch_menu(ui_kit::Host& host, CameraSwitchMenu menu);
std::optional<DropArea> get_drop_area(ui_kit::Host& host);
void put_drop_area(ui_kit::Host& host, DropArea area);
// Forgets the area; a canvas drawn this frame registers it again.
void remove_drop_area(ui_kit::Host& host);
std::optional<bool> gradient_editor_hovered(ui_kit::Host& host);
void put_gradient_editor_hovered(ui_kit::Host& host, bool hovered);

}  // namespace gui_memory

}  // namespace palvoro

namespace palvoro::editor_input {

// Enter pressed without modifiers this frame, taken so nothing else reads
// it: a sheet's primary button.
bool take_enter(ui_kit::Host& host);

}  // namespace palvoro::editor_input
