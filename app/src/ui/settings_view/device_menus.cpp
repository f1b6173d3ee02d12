#include "app/src/ui/settings_view/device_menus.h"

#include <algorithm>
#include <array>

#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ai_menus {

namespace menu = ui_kit::menu;

ui_kit::Response voice_model(ui_kit::Ui& ui, std::string_view label, std::string& model) {
  static const std::array<std::pair<const char*, const char*>, 4> kModels{{
      {"eleven_v4", "Eleven v4 (highest quality)"},
      {"eleven_v4_turbo", "Eleven v4 Turbo (faster)"},
      {"eleven_multilingual_v2", "Multilingual v2 (steadiest long reads)"},
      {"eleven_flash_v2_5", "Flash v2.5 (fastest, half price)"},
  }};
  auto sel = menu::select_width(menu::select(model), 220);
  bool known = std::any_of(kModels.begin(), kModels.end(), [&](const auto& m) { return model == m.first; });
  if (!known) sel = menu::select_option(std::move(sel), model, model);
  for (const auto& [id, text] : kModels) sel = menu::select_option(std::move(sel), std::string(id), std::string(text));
  return menu::select_button_labelled(std::move(sel), std::string(label), ui);
}

}  // namespace palvoro::ai_menus

namespace palvoro::onboarding_menus {

namespace menu = ui_kit::menu;

ui_kit::Response device_choice(ui_kit::Ui& ui, const DeviceChoice& c) {
  std::optional<std::string> none;
  std::optional<std::string>& choice = c.choice ? *c.choice : none;
  bool mic = c.kind == DeviceKind::Microphone;
  auto sel = menu::select_width(menu::select(choice), ui_kit::available_width(ui));
  if (c.devices)
    for (const Device& d : *c.devices) sel = menu::select_option(std::move(sel), std::optional<std::string>(d.id), d.name);
  sel = menu::select_option(std::move(sel), std::optional<std::string>(),
                            std::string(mic ? "Don't record my voice" : "Don't record my camera"));
  if (!c.allowed) sel = menu::select_placeholder(std::move(sel), mic ? "Microphone not allowed" : "Camera not allowed");
  ui_kit::Response r;
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& scope) {
    scope.set_enabled(c.enabled);
    r = menu::select_button_labelled(std::move(sel), c.label, scope);
  }, mic ? "microphone-choice" : "camera-choice");
  return r;
}

}  // namespace palvoro::onboarding_menus
