#include "editor/src/sidebar/callout_colors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::callout_colors {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {
constexpr std::uint32_t kInk = 0x1E1E1E, kPaper = 0xF7F5F2;
constexpr std::uint32_t kButtonDefault = 0x2E7D32;
constexpr CalloutColorKind kNamed[6] = {CalloutColorKind::Auto,    CalloutColorKind::Ink,  CalloutColorKind::Paper,
                                        CalloutColorKind::Vovozez, CalloutColorKind::Glow, CalloutColorKind::Midnight};
}  // namespace

Color chip_colour(CalloutColorKind kind) {
  switch (kind) {
    case CalloutColorKind::Ink: return Color::rgb(kInk);
    case CalloutColorKind::Vovozez: return Color::rgb(0xFF8A5C);
    case CalloutColorKind::Glow: return Color::rgb(0xFFE0D0);
    case CalloutColorKind::Midnight: return Color::rgb(0x1B2A44);
    default: return Color::rgb(kPaper);
  }
}

std::string_view hover_text(CalloutColorKind kind) {
  switch (kind) {
    case CalloutColorKind::Auto: return "Auto: by its look and the video's theme";
    case CalloutColorKind::Ink: return "Ink";
    case CalloutColorKind::Paper: return "Paper";
    case CalloutColorKind::Vovozez: return "Vovozez";
    case CalloutColorKind::Glow: return "Glow";
    case CalloutColorKind::Midnight: return "Midnight";
    case CalloutColorKind::Custom: return "Custom";
  }
  return "Custom";
}

std::uint32_t button_rgb(const CalloutColor& current) {
  return current.kind == CalloutColorKind::Custom ? (current.rgb & 0xFFFFFF) : kButtonDefault;
}

std::optional<CalloutColor> chips(Ui& ui, std::string_view id, const CalloutColor& current) {
  const auto p = ui_kit::theme(ui);
  std::optional<CalloutColor> picked;
  ui.push_id(id);
  for (CalloutColorKind kind : kNamed) {
    const Rect r = ui.allocate({22, 22});
    const ui_kit::Response resp =
        ui.interact(r, ui.widget_id("callout-colour-chip", hover_text(kind)), ui_kit::Sense::Click);
    const ui_kit::Interaction in = ui_kit::interaction_for(ui, resp);
    const ui_kit::Vec2 c = r.center();
    ui.circle(c, 10, chip_colour(kind));
    if (kind == CalloutColorKind::Auto) {
      // The lower-left half below the diagonal from upper left to lower
      // right, filled with Ink as chords parallel to that diagonal.
      const float s = std::sqrt(0.5f);
      for (float d = 0.5f; d < 10; d += 1) {
        const float half = std::sqrt(100 - d * d);
        // The normal pointing to the lower left is (-s, s).
        const ui_kit::Vec2 mid{c.x - s * d, c.y + s * d};
        ui.line({mid.x - s * half, mid.y - s * half}, {mid.x + s * half, mid.y + s * half}, 1.2f, Color::rgb(kInk));
      }
    }
    ui.circle(c, 10, {}, 1, ui_kit::mix_color(p.surface_hover, p.text_muted, in.hover));
    if (current.kind == kind) ui.circle(c, 13, {}, 2, p.text);
    ui_kit::paint_focus_ring(ui, {{c.x - 11, c.y - 11}, {c.x + 11, c.y + 11}}, 11, in.focus, p);
    ui.access({resp.id, ui_kit::Role::Button, std::string(hover_text(kind)), {}, false, current.kind == kind,
               !resp.enabled, resp.has_focus, r});
    ui_kit::hover_tooltip(ui, resp, hover_text(kind));
    if (resp.clicked) picked = CalloutColor{kind, current.rgb};
  }
  Color shown = Color::rgb(button_rgb(current));
  const Color was = shown;
  Ui scope = ui.child({ui.cursor(), {ui.cursor().x + 40, ui.cursor().y + 28}});
  scope.push_id("custom");
  ui_kit::ColorButton b;
  b.color = &shown;
  b.size = 22;
  // Ink, Paper, Vovozez, Glow and Midnight.
  for (std::uint32_t rgb : {0x1E1E1Eu, 0xF7F5F2u, 0xFF8A5Cu, 0xFFE0D0u, 0x1B2A44u}) b.swatches.push_back(Color::rgb(rgb));
  b.label = "Any colour";
  const ui_kit::Response resp = ui_kit::color_button(b, scope);
  ui.allocate({std::max(scope.used().width(), 22.0f), 22});
  ui_kit::hover_tooltip(ui, resp, "Any colour");
  if (current.kind == CalloutColorKind::Custom) {
    const Rect ring{{resp.rect.min.x - 2.5f, resp.rect.min.y - 2.5f}, {resp.rect.max.x + 2.5f, resp.rect.max.y + 2.5f}};
    ui.stroke_rect(ring, 8, 2, p.text);
  }
  if (!(shown == was))
    picked = CalloutColor{CalloutColorKind::Custom, (std::uint32_t(shown.r) << 16) | (std::uint32_t(shown.g) << 8) | shown.b};
  return picked;
}

std::optional<CalloutColor> pick(Ui& ui, std::string_view id, const CalloutColor& current) {
  std::optional<CalloutColor> picked;
  Ui row = ui.child({ui.cursor(), {ui.max_rect().max.x, ui.cursor().y + 28}}, Ui::Flow::LeftToRight);
  row.set_spacing({7, 7});
  picked = chips(row, id, current);
  ui.allocate({row.used().width(), 28});
  return picked;
}

}  // namespace palvoro::callout_colors
