#pragma once
// What the voice and avatar pickers draw alike: a cut line of text, the
// section rows of their lists, the chooser row's frame, the popover's frame
// and the window of rows a scrolled list draws.

#include <cstddef>
#include <string_view>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::picker_rows {

// One line cut with "…" at `width`, its vertical centre at `y`.
void paint_line(ui_kit::Ui& ui, std::string_view text, ui_kit::FontChoice font, ui_kit::Color colour, float x,
                float y, float width);
// A muted group header `height` high, its text near the bottom.
void section_row(ui_kit::Ui& ui, std::string_view text, float height);
// The chooser row's fill (brighter while hovered or open), its border, the
// faint line inside its top edge, the arrow at its right and its focus ring.
void chooser_frame(ui_kit::Ui& ui, ui_kit::Rect row, const ui_kit::Response& r, bool open);
// The chooser row's popover: opened by a pending request (cleared here) or
// toggled by a click on the row; `opening` runs each time it opens. Whether
// it is open now.
template <class Opening>
bool chooser_popup(ui_kit::Host& host, ui_kit::Id popup, const ui_kit::Response& r, bool& open_request,
                   Opening&& opening) {
  if (open_request) {
    open_request = false;
    opening();
    host.open_popup(popup);
  }
  if (r.clicked) {
    if (!host.popup_open(popup)) opening();
    host.toggle_popup(popup);
  }
  return host.popup_open(popup);
}
// The popover below the chooser row, as wide as the row, with its shadow.
ui_kit::PopupStyle popover_style(const ui_kit::Palette& p, float width);

// The rows of a list of `count` rows `row` high (4 apart) to draw in its
// area, at most `max_height` high; the wheel over it moves `scroll`.
struct RowWindow {
  ui_kit::Rect area;
  std::size_t first = 0;
  std::size_t last = 0;  // one past
  float step = 0;        // from one row's top to the next
};
RowWindow scrolled_rows(ui_kit::Ui& ui, float& scroll, std::size_t count, float row, float max_height, float width);

}  // namespace palvoro::picker_rows
