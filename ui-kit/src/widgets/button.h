// The kit's one push button, and its non-interactive icon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit {

enum class ButtonKind : std::uint8_t { Primary, Secondary, Ghost, Danger };
enum class ButtonSize : std::uint8_t { Small, Medium, Large, XLarge };

struct ButtonMetrics {
  float height, padding, icon, font_size;
  int weight;  // font weight index
  float radius;
};
ButtonMetrics button_metrics(ButtonSize size);

struct KitButton {
  std::optional<std::string> label;
  std::optional<std::string> tooltip;
  // A second line of the tooltip, under the button's name: what it does.
  // It is the button's one tooltip, so a caller never adds its own.
  std::optional<std::string> detail;
  // The name a reader hears, where what the button shows is shared by
  // several alike ("Mute Microphone" beside "Mute System audio", both
  // showing "Mute track").
  std::optional<std::string> access_name;
  std::optional<std::string> icon;
  std::optional<std::string> trailing_icon;
  std::optional<Shortcut> shortcut;  // shown in the tooltip; inside too with show_shortcut
  bool show_shortcut = false;
  float min_width = 0;
  bool selected = false;
  bool full_width = false;
  ButtonKind kind = ButtonKind::Secondary;
  ButtonSize size = ButtonSize::Medium;
  // A button that stays pressed while `selected` (looping, fitting): told
  // as a toggle button, on while selected.
  bool toggle = false;
  // One of a row of choices (a zoom level, a speed): told as a radio,
  // checked while `selected`; a row of them is one Tab stop whose arrows
  // choose.
  bool radio = false;

  explicit KitButton(std::string text) : label(std::move(text)) {}
  KitButton() = default;
  // An icon-only ghost button; the tooltip names it.
  static KitButton icon_button(std::string glyph, std::string tip);

  KitButton&& with_kind(ButtonKind k) && { kind = k; return std::move(*this); }
  KitButton&& with_size(ButtonSize s) && { size = s; return std::move(*this); }
  KitButton&& with_icon(std::string g) && { icon = std::move(g); return std::move(*this); }
  KitButton&& with_trailing_icon(std::string g) && { trailing_icon = std::move(g); return std::move(*this); }
  KitButton&& with_tooltip(std::string t) && { tooltip = std::move(t); return std::move(*this); }
  KitButton&& with_detail(std::string d) && { detail = std::move(d); return std::move(*this); }
  KitButton&& with_min_width(float w) && { min_width = w; return std::move(*this); }
  KitButton&& with_shortcut(Shortcut s) && { shortcut = s; return std::move(*this); }
  KitButton&& with_show_shortcut(bool s) && { show_shortcut = s; return std::move(*this); }
  KitButton&& with_selected(bool s) && { selected = s; return std::move(*this); }
  KitButton&& as_toggle(bool on) && { toggle = true; selected = on; return std::move(*this); }
  KitButton&& as_radio(bool chosen) && { radio = true; selected = chosen; return std::move(*this); }
  KitButton&& with_full_width(bool f) && { full_width = f; return std::move(*this); }
};

Response button_ui(Ui& ui, KitButton button);

struct KitIcon {
  std::optional<Color> color;
  std::string glyph;
  float size = 16;
  bool filled = false;
};

Response icon_ui(Ui& ui, const KitIcon& icon);

}  // namespace palvoro::ui_kit
