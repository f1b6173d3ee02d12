#pragma once
// The title bar's split "Export" button: a click on its main part is the
// export command, a click on its caret part opens the menu of further
// export options, anchored on the caret's response.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::export_button {

enum class Part : std::uint8_t { None, Main, Caret };

struct SplitResult {
  Part clicked = Part::None;
  ui_kit::Response caret;  // the menu's anchor
};

// Label width + 72 wide, 28 high: the main part label + 46, the caret part
// the last 26. Disabled: drawn faded, hovering only, never clicked.
SplitResult split_button(ui_kit::Ui& ui, std::string_view icon, const std::string& label, std::string_view id,
                         bool enabled);

}  // namespace palvoro::export_button
