/*
 * Draws the narration pane's small text lines and its Add button from arguments alone, keeping no
 * state. Both text lines go through text_item, which allocates the measured size, draws there and
 * publishes the same rectangle as an accessible label.
 */
#include "editor/src/cells/narration_cells.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/cells/segmented_options.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro::narration_ui {

using ui_kit::Ui;

namespace {

void text_item(Ui& ui, std::string_view text, ui_kit::FontChoice font, ui_kit::Color colour) {
  const ui_kit::Vec2 size = ui.measure_text(text, font);
  const ui_kit::Rect r = ui.allocate(size);
  ui.text(r.min, text, font, colour);
  ui.access({ui.widget_id("narration-text", text), ui_kit::Role::Label, std::string(text), {}, false, false, false,
             false, r});
}

}  // namespace

std::string script_header_text(std::size_t lines, double total_ms) {
  // llround has no defined result for NaN or infinity, so these count as 0. A length of 65400 ms
  // rounds to 65 s and reads 1:05; minutes do not roll into hours, so an hour reads 60:00.
  const double ms = std::isfinite(total_ms) ? std::max(total_ms, 0.0) : 0.0;
  const auto seconds = static_cast<long long>(std::llround(ms / 1000));
  return fmt::format("{} LINE{} · {}:{:02}", lines, lines == 1 ? "" : "S", seconds / 60, seconds % 60);
}

bool can_add_line(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
}

void script_header(Ui& ui, std::size_t lines, double total_ms, ui_kit::Color colour) {
  text_item(ui, script_header_text(lines, total_ms), ui_kit::mono_font(11, true), colour);
}

void timeline_hint(Ui& ui, ui_kit::Color colour) { text_item(ui, kTimelineHint, ui_kit::mono_font(10, true), colour); }

void add_line_button(Ui& ui, std::string_view text, bool& pressed) {
  const bool enabled = can_add_line(text);
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    row.set_enabled(enabled);
    // pressed is set here but not cleared, so the caller must reset it before the call to detect a
    // new press.
    if (ui_kit::button_ui(row, ui_kit::KitButton("Add").with_icon(segmented::icon_glyph(0xE3D4))).clicked && enabled)
      pressed = true;
  });
}

}  // namespace palvoro::narration_ui
