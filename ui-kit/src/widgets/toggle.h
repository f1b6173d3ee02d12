// The kit's two boolean controls: a sliding switch and a check box.
#pragma once

#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct Toggle {
  std::optional<std::string> label;
  // Read by assistive technology when there is no visible label.
  std::optional<std::string> accessibility_label;
  bool* on = nullptr;
  bool compact = false;
};

struct Checkbox {
  std::optional<std::string> label;
  bool* checked = nullptr;
};

// Flip the bound value on a click or keyboard activation; the response is
// marked changed in that frame.
Response toggle_ui(Ui& ui, Toggle toggle);
Response toggle(Ui& ui, Toggle t);
Response checkbox_ui(Ui& ui, Checkbox checkbox);
Response checkbox(Ui& ui, Checkbox c);

}  // namespace palvoro::ui_kit
