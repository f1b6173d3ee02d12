#include "editor/src/pieces/deferred_note.h"

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::pieces {

void deferred_note(ui_kit::Ui& body, const std::optional<DeferredRequest>& request) {
  if (!request) return;
  (void)body.allocate({0, 8});
  const ui_kit::Palette p = ui_kit::theme(body);
  body.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
    const ui_kit::FontChoice icon = ui_kit::icon_font(14);
    const ui_kit::Rect g = row.allocate(row.measure_text(ui_kit::icons::kInfo, icon));
    row.glyph(g.center(), ui_kit::icons::kInfo, icon, 0, ui_kit::Color::rgb(0xFF8A5C));
    const ui_kit::FontChoice font = ui_kit::font(0, 12);
    const ui_kit::Rect r = row.allocate(row.measure_text(request->message, font));
    row.text(r.min, request->message, font, p.text_secondary);
    row.access({row.id("deferred-note"), ui_kit::Role::Label, request->message, {}, false, false, false, false, r});
  }, "deferred-note");
}

ProgressFooter progress_footer(ui_kit::Ui& footer, bool cancelling, std::optional<std::string> cancel_label,
                               std::optional<DeferredRequest>* request) {
  using ui_kit::KitButton;
  ProgressFooter out;
  if (cancelling) {
    // Disabled for this button only, so the withdraw button stays usable.
    footer.layout(ui_kit::Ui::Flow::RightToLeft, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& cell) {
      cell.set_enabled(false);
      (void)ui_kit::button_ui(cell, KitButton("Cancelling\u2026").with_size(ui_kit::ButtonSize::Medium));
    });
  } else if (cancel_label) {
    out.cancel = ui_kit::button_ui(footer, KitButton(*cancel_label).with_size(ui_kit::ButtonSize::Medium)).clicked;
  }
  if (request && *request) {
    out.withdraw = ui_kit::button_ui(footer, KitButton((*request)->button)
                                                 .with_kind(ui_kit::ButtonKind::Ghost)
                                                 .with_size(ui_kit::ButtonSize::Medium))
                       .clicked;
    if (out.withdraw) request->reset();
  }
  return out;
}

}  // namespace palvoro::pieces
