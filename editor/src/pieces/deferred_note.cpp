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

bool withdraw_button(ui_kit::Ui& footer, std::optional<DeferredRequest>& request) {
  if (!request) return false;
  const bool clicked = ui_kit::button_ui(footer, ui_kit::KitButton(request->button)
                                                     .with_kind(ui_kit::ButtonKind::Ghost)
                                                     .with_size(ui_kit::ButtonSize::Medium))
                           .clicked;
  if (clicked) request.reset();
  return clicked;
}

}  // namespace palvoro::pieces
