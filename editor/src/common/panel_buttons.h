#pragma once
// Small buttons that panels hand to their layouts; each reports through
// values its panel lends it and changes nothing itself.

#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro::panel_buttons {

// "Show me" in the camera placement panel while the camera is hidden for the
// whole video: a press sets `pressed` and names the edit the panel then
// makes "Show the camera".
void show_me_button(ui_kit::Ui& ui, bool& pressed, std::optional<std::string>& undo_label);
// "Refresh" in the viewer statistics; a 14 px busy spinner in its place
// while the numbers are being fetched.
void refresh_button(ui_kit::Ui& ui, bool fetching, bool& pressed);

// Whether a button counts as pressed: it reports a click, or the pointer is
// over it as the primary button comes up this frame.
bool counts_as_pressed(ui_kit::Ui& ui, const ui_kit::Response& r);

}  // namespace palvoro::panel_buttons
