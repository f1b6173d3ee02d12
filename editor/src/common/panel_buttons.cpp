/*
 * Draws two small panel buttons that take their press from counts_as_pressed rather than from the
 * click alone. They set the caller's `pressed` to true and never to false, so clearing it is up to
 * the caller.
 */
#include "editor/src/common/panel_buttons.h"

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"

namespace palvoro::panel_buttons {

namespace {
// U+E036, the circling arrows.
constexpr const char* kRefreshGlyph = "\xee\x80\xb6";
}  // namespace

// Call it once per button and frame: it overwrites the remembered state, so a second call in the
// frame of the release finds `was_down` false and can only answer from `r.clicked`.
bool counts_as_pressed(ui_kit::Ui& ui, const ui_kit::Response& r) {
  ui_kit::Host& host = ui.host();
  // Whether the primary button was down in the last frame this button drew.
  const ui_kit::Id was_down_id = ui_kit::make_id("panel-button-down", r.id);
  const bool down = host.input().primary_down;
  const bool was_down = host.get_or<bool>(was_down_id, false);
  host.put(was_down_id, down);
  // With the button down in one drawn frame and up in the next, `was_down` is true and `down`
  // false, which counts if the pointer is over the button.
  return r.clicked || (r.hovered && was_down && !down);
}

void show_me_button(ui_kit::Ui& ui, bool& pressed, std::optional<std::string>& undo_label) {
  const ui_kit::Response r = ui_kit::button_ui(ui, ui_kit::KitButton("Show me"));
  if (!counts_as_pressed(ui, r)) return;
  pressed = true;
  undo_label = "Show the camera";
}

void refresh_button(ui_kit::Ui& ui, bool fetching, bool& pressed) {
  // While fetching there is no button, and `pressed` keeps the value it came with.
  if (fetching) {
    ui_kit::feedback::BusySpinner spinner;
    spinner.size = 14;
    ui_kit::feedback::spinner_ui(ui, spinner);
    return;
  }
  const ui_kit::Response r = ui_kit::button_ui(ui, ui_kit::KitButton("Refresh").with_icon(kRefreshGlyph));
  if (counts_as_pressed(ui, r)) pressed = true;
}

}  // namespace palvoro::panel_buttons
