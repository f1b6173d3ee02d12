#include "editor/src/slides/popover_frames.h"

#include "ui-kit/src/widgets/menu.h"

namespace palvoro::slide_elements {

void paint_frame(ui_kit::Ui& ui, ui_kit::Rect rect, const FrameLook& look, const ui_kit::Palette& p) {
  ui.shadow(rect, look.radius, look.shadow_blur, look.shadow_offset, p.shadow);
  ui.rect(rect, look.radius, p.surface, 1, p.hairline);
}

ui_kit::PopupStyle menu_popover_style(float min_width) {
  ui_kit::PopupStyle style = ui_kit::menu::menu_popup_style(min_width);
  style.padding = {kMenuPopover.margin, kMenuPopover.margin};
  style.frame = [](ui_kit::Ui& ui, ui_kit::Rect r) { paint_frame(ui, r, kMenuPopover, ui_kit::theme(ui)); };
  return style;
}

}  // namespace palvoro::slide_elements
