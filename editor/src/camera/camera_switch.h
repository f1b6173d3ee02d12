#pragma once
// The camera switch: the five camera layout cards every camera panel picks
// from, and the floating menu that gives a camera-layout item, a slide or a
// point of the timeline the chosen layout and says what changed.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "editor/src/common/gui_memory.h"
#include "project/src/camera_layouts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::takes_ui {

struct LayoutCard {
  CameraLayout layout;
  const char* name;
  const char* description;
};

// In card order: Hidden, Corner, Side by side, Cutout, Full screen.
const std::array<LayoutCard, 5>& layout_cards();

// The layout cards with the current layout's card selected; the layout
// whose card was clicked this frame, or none.
std::optional<CameraLayout> layout_choices(ui_kit::Ui& ui, std::string_view id_source,
                                           std::optional<CameraLayout> current);

// Opening the menu: for an item (anchored over the block it was opened
// from) or at an output time (in the window's centre).
void open_camera_switch_for_item(ui_kit::Host& host, std::uint64_t item, double time_ms, ui_kit::Rect anchor);
void open_camera_switch_at(ui_kit::Host& host, double time_ms);

// The menu card's top-left in a window `window` wide and high; an anchored
// card `height` high ends on its anchor's top edge (the window's top edge
// permitting).
ui_kit::Vec2 camera_switch_position(const gui_memory::CameraSwitchMenu& request, ui_kit::Rect window, float height);

// What the menu works on, as the frame sees it now.
struct CameraSwitchTarget {
  enum class Kind : std::uint8_t { Item, Slide, Time };
  Kind kind = Kind::Time;
  std::uint64_t id = 0;  // the item's or the slide's
  CameraLayout current = CameraLayout::Hidden;
  bool camera_plays = false;  // a slide: a camera take or the presenter plays on it
  double from_ms = 0;         // a point: where the change is made
};

// The menu's two header lines for a target opened at `asked_ms`.
struct MenuHeader {
  std::string title;
  std::string text;
};
MenuHeader menu_header(const CameraSwitchTarget& target, double asked_ms);
// None when the menu has nothing to work on (the item is gone, no camera
// exists, or the time shows neither a recording nor a slide).
std::optional<CameraSwitchTarget> camera_switch_target(const Editor& e, const gui_memory::CameraSwitchMenu& request);

// Draws an open menu for one frame, applies a chosen layout with its undo
// step and notice, and closes on a choice, Escape or a press outside.
void camera_switch_menu(Editor& e, ui_kit::Ui& ui);

}  // namespace palvoro::takes_ui

