/*
 * Draws a progress sheet's body and footer and, between them, the note of a request that waits for
 * the job. Nothing is kept here from frame to frame: the caller passes in the fraction, the texts
 * and the request, and acts on the clicks handed back. progress_footer is the one function that
 * writes to the caller's data, emptying the request when its button is clicked, so a later
 * deferred_note on that optional draws nothing.
 */
#include "editor/src/common/deferred_note.h"

#include <algorithm>

#include "editor/src/common/panel_texts.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::pieces {

void deferred_note(ui_kit::Ui& body, const std::optional<DeferredRequest>& request) {
  if (request) panel_texts::tip_line_row(body, request->message);
}

void progress_body(ui_kit::Ui& body, float fraction, const std::string& line) {
  using namespace ui_kit;
  // The floor of 1 keeps the bar and the text layout at a positive width when the body has no
  // room.
  const float width = std::max(1.0f, body.max_rect().width());
  (void)feedback::progress_bar_ui(body, feedback::progress_bar(fraction).with_width(width));
  Galley g = body.layout_text(
      TextLayout::single(line, FontChoice{FontFamily::Proportional, 12}, theme(body).text_secondary, width));
  body.galley(body.allocate(g.size).min, g);
  AccessNode n;
  n.role = Role::Label;
  n.label = line;
  body.access(std::move(n));
}

ProgressFooter progress_footer(ui_kit::Ui& footer, bool cancelling, std::optional<std::string> cancel_label,
                               std::optional<DeferredRequest>* request) {
  using ui_kit::KitButton;
  ProgressFooter out;
  // A cancel under way takes precedence over `cancel_label`, and `out.cancel` then stays false, so
  // a cancel is reported only from the enabled button.
  if (cancelling) {
    // Disabled for this button only, so the withdraw button stays usable.
    footer.layout(ui_kit::Ui::Flow::RightToLeft, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& cell) {
      cell.set_enabled(false);
      (void)ui_kit::button_ui(cell, KitButton("Cancelling\u2026").with_size(ui_kit::ButtonSize::Medium));
    });
  } else if (cancel_label) {
    out.cancel = ui_kit::button_ui(footer, KitButton(*cancel_label).with_size(ui_kit::ButtonSize::Medium)).clicked;
  }
  // Tests the pointer first, then the optional behind it, so null and an empty request both leave
  // the button out.
  if (request && *request) {
    out.withdraw = ui_kit::button_ui(footer, KitButton((*request)->button)
                                                 .with_kind(ui_kit::ButtonKind::Ghost)
                                                 .with_size(ui_kit::ButtonSize::Medium))
                       .clicked;
    // Must follow the button, whose label is read from the request. Afterwards only `out.withdraw`
    // tells the caller what happened.
    if (out.withdraw) request->reset();
  }
  return out;
}

}  // namespace palvoro::pieces
