/*
 * Builds the tooltip's row and attaches it to a widget; `hover_tooltip` passes `tooltip_label` as
 * the body to draw.
 */
#include "ui-kit/src/widgets/tooltip.h"

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {

Response tooltip_label(Ui& ui, std::string_view text, const std::optional<Shortcut>& shortcut) {
  Palette p = theme(ui);
  // Filled in by hand from the row's rectangle and the area's enabled state, since the row itself
  // senses no clicks.
  Response r;
  Rect row = ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
    // At least the interactive height tall; as wide as what it holds.
    line.allocate({0, 24});
    // Stays empty without a shortcut, so the row gets only the text.
    std::optional<Keycaps> caps;
    if (shortcut) caps = Keycaps{shortcut_keys(*shortcut), true};
    tooltip_shortcut_row(line, std::string(text), p.text, caps);
  });
  r.rect = row;
  r.enabled = ui.enabled();
  return r;
}

bool hover_tooltip(Ui& ui, const Response& r, std::string_view text, const std::optional<Shortcut>& shortcut) {
  if (!r.enabled) return false;
  float width = toolkit_style(ui.host(), ui.dark()).tooltip_width;
  return ui.tooltip(r, width, [&](Ui& t) { tooltip_label(t, text, shortcut); });
}

}  // namespace palvoro::ui_kit
