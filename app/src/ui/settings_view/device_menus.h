#pragma once
// Select menus over texts: the AI voice page's speech model, and the
// microphone and camera choices of the first-run guide. One control each,
// used wherever the program offers these choices.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ai_menus {

// The speech model; a stored id the list does not know stays selectable
// as its own first option.
ui_kit::Response voice_model(ui_kit::Ui& ui, std::string_view label, std::string& model);

}  // namespace palvoro::ai_menus

namespace palvoro::onboarding_menus {

enum class DeviceKind { Microphone, Camera };

struct Device {
  std::string id;
  std::string name;
};

struct DeviceChoice {
  DeviceKind kind = DeviceKind::Microphone;
  std::optional<std::string>* choice = nullptr;  // none: do not record this device
  const std::vector<Device>* devices = nullptr;
  bool allowed = true;   // the device may be used at all
  bool enabled = true;   // the control takes input
  std::string label;     // the row's label, naming the menu for assistive technology
};

// Shows the menu as wide as the space left; the response is marked changed
// when a pick changed the choice.
ui_kit::Response device_choice(ui_kit::Ui& ui, const DeviceChoice& c);

}  // namespace palvoro::onboarding_menus
