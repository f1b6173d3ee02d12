#pragma once
// The raised frames the slide editor floats over the stage and the side
// panel: the canvas's bars (element toolbar, add bar), the menus opened from
// them, and the deck import's progress panel. Each reads the theme anew, so
// a switch between dark and light shows on the next frame.

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::slide_elements {

struct FrameLook {
  ui_kit::Vec2 shadow_offset;
  float shadow_blur = 0;
  float margin = 0;  // inside the frame, each side
  float radius = 0;
};
inline constexpr FrameLook kFloatingBar{{0, 4}, 14, 4, 9};
inline constexpr FrameLook kMenuPopover{{0, 10}, 28, 4, 8};
inline constexpr FrameLook kDeckPanel{{0, 10}, 28, 10, 8};

// The frame in `rect`: the theme's raised surface, a 1-point hairline and
// the theme's shadow.
void paint_frame(ui_kit::Ui& ui, ui_kit::Rect rect, const FrameLook& look, const ui_kit::Palette& palette);

// The kit's menu popup at least `min_width` wide in the menu popover frame.
ui_kit::PopupStyle menu_popover_style(float min_width);

}  // namespace palvoro::slide_elements
