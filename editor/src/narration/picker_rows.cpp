/*
 * Paints the shared list and chooser pieces from the rectangles and responses it is given and
 * keeps no state of its own: the scroll offset belongs to the caller. A list asks scrolled_rows
 * for its window first, then draws rows `first` up to `last`, `step` apart and shifted by the
 * scroll.
 */
#include "editor/src/narration/picker_rows.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/src/cells/segmented_options.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::picker_rows {

using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;

void paint_line(Ui& ui, std::string_view text, ui_kit::FontChoice font, ui_kit::Color colour, float x, float y,
                float width) {
  // break_anywhere lets a single long word be cut at the width too, and the floor of 10 covers a
  // width that is tiny or negative.
  ui_kit::TextLayout layout = ui_kit::TextLayout::single(std::string(text), font, colour, std::max(10.0f, width), 1);
  layout.break_anywhere = true;
  const ui_kit::Galley g = ui.layout_text(layout);
  ui.galley({x, y - g.size.y / 2}, g);
}

void section_row(Ui& ui, std::string_view text, float height) {
  const Rect r = ui.allocate({ui_kit::available_width(ui), height});
  (void)ui.interact(r, ui.id("section"), ui_kit::Sense::Hover);
  const ui_kit::FontChoice font{FontFamily::SemiBold, 12};
  const ui_kit::Vec2 size = ui.measure_text(text, font);
  ui.text({r.min.x, r.max.y - 12 - size.y / 2}, text, font, ui_kit::theme(ui).text_muted);
}

void chooser_frame(Ui& ui, Rect row, const ui_kit::Response& r, bool open) {
  const auto p = ui_kit::theme(ui);
  // An open chooser is fully lit at once; otherwise the fade is keyed on the row's id, so several
  // choosers fade independently.
  const float hover = open ? 1.0f : ui_kit::animate_bool_eased(ui, ui_kit::make_id("hover", r.id), r.hovered, 0.12f);
  ui.rect(row, 8, ui_kit::mix_color(p.surface, p.surface_hover, hover), 1, p.border);
  ui.line({row.min.x + 8, row.min.y + 1.5f}, {row.max.x - 8, row.min.y + 1.5f}, 1, p.border.scaled(0.5f));
  ui.glyph({row.max.x - 16, row.center().y}, segmented::icon_glyph(0xE140), {FontFamily::Icons, 13}, 0, p.text_muted);
  ui_kit::paint_focus_ring(ui, row, 8, r.has_focus ? 1.0f : 0.0f, p);
}

ui_kit::PopupStyle popover_style(const ui_kit::Palette& p, float width) {
  ui_kit::PopupStyle style;
  style.width = width;
  style.padding = {6, 6};
  // The palette is captured by value because the frame is drawn later, when the reference `p` may
  // be gone.
  style.frame = [p](Ui& frame, Rect at) {
    const Rect dropped{{at.min.x, at.min.y + 10}, {at.max.x, at.max.y + 10}};
    frame.rect(dropped.expand(14), 8, p.shadow.scaled(0.35f), 0, {});
    frame.rect(at, 8, p.surface, 1, p.border);
  };
  return style;
}

RowWindow scrolled_rows(Ui& ui, float& scroll, std::size_t count, float row, float max_height, float width) {
  RowWindow w;
  w.step = row + 4;
  // No gap follows the last row, hence the minus 4. 20 rows of 40 with a limit of 300 give a step
  // of 44, a whole of 876 and a furthest scroll of 576.
  const float whole = float(count) * w.step - 4;
  const float height = std::min(max_height, whole);
  w.area = ui.allocate({width, height});
  const auto& input = ui.host().input();
  if (w.area.contains(input.pointer) && input.scroll.y != 0) scroll -= input.scroll.y;
  // Clamped on every call, so a list that got shorter pulls the offset back.
  scroll = std::clamp(scroll, 0.0f, std::max(0.0f, whole - height));
  w.first = static_cast<std::size_t>(std::floor(scroll / w.step));
  // At scroll 100 in that example `first` is 2 and `last` is 11 (400 / 44 rounded up, plus one),
  // so rows can reach past `area` at both ends.
  w.last = std::min(count, static_cast<std::size_t>(std::ceil((scroll + height) / w.step)) + 1);
  return w;
}

}  // namespace palvoro::picker_rows
