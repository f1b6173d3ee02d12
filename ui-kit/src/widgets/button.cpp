/*
 * Draws buttons and icons in a single pass per call. button_ui measures the content, reserves the
 * rectangle, reads the interaction, picks colours from it, paints, then reports to accessibility
 * and attaches a tooltip. The measured width and the painting steps use the same gaps, so a change
 * to one needs the same change in the other. Nothing is stored here between frames; hover, press
 * and focus amounts come from interaction_for.
 */
#include "ui-kit/src/widgets/button.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::ui_kit {

namespace {

struct Look {
  Color fill, border, text;
  bool has_border = false;
};

// h, p and m are hover, press and the stronger of the two, from 0 to 1. Press is mixed over the
// hover result. Selection changes the Secondary and Ghost looks, which then follow hover but not
// press; Primary and Danger ignore it.
Look look_for(ButtonKind kind, bool selected, float h, float p, float m, const Palette& pal) {
  switch (kind) {
    case ButtonKind::Primary:
      return {mix_color(mix_color(pal.accent, pal.accent_hover, h), pal.accent_pressed, p), {}, pal.on_accent, false};
    case ButtonKind::Secondary:
      if (selected) return {mix_color(pal.surface_pressed, pal.border, h), pal.text_muted, pal.text, true};
      return {mix_color(mix_color(pal.surface, pal.surface_hover, h), pal.surface_pressed, p), pal.border, pal.text, true};
    case ButtonKind::Ghost:
      if (selected) return {mix_color(pal.surface_pressed, pal.border, h), {}, pal.text, false};
      return {mix_color(mix_color({}, pal.surface_hover, h), pal.surface_pressed, p), {},
              mix_color(pal.text_secondary, pal.text, m), false};
    case ButtonKind::Danger: {
      Color d = pal.danger;
      return {mix_color(mix_color(d.scaled(0.14f), d.scaled(0.22f), h), d.scaled(0.30f), p), d.scaled(0.30f),
              mix_color(d, Color::rgb(0xFFFFFF), 0.15f), true};
    }
  }
  return {};
}

void paint_glyph(Ui& ui, const std::string& glyph, Vec2 center, float size, Color color, bool filled = false) {
  paint_text_centered(ui, glyph, center.x, center.y, size, color, filled);
}

// The tooltip of a button with a detail: its name, then what it does in
// the secondary colour below.
void detail_tooltip(Ui& ui, const Response& resp, const std::string& title, const std::string& detail,
                    const std::optional<Shortcut>& shortcut) {
  // A disabled button gets no detail tooltip.
  if (!resp.enabled) return;
  const Color secondary = theme(ui).text_secondary;
  (void)ui.tooltip(resp, toolkit_style(ui.host(), ui.dark()).tooltip_width, [&](Ui& t) {
    (void)tooltip_label(t, title, shortcut);
    // Reserves the measured size of the detail, so the tooltip's layout accounts for this second
    // line.
    const Rect line = t.allocate(t.measure_text(detail, 12));
    t.text(line.min, detail, 12, secondary);
  });
}

}  // namespace

ButtonMetrics button_metrics(ButtonSize size) {
  switch (size) {
    case ButtonSize::Small: return {24, 9, 14, 12, 1, 6};
    case ButtonSize::Medium: return {28, 12, 16, 13, 1, 6};
    case ButtonSize::Large: return {34, 16, 16, 13, 1, 6};
    case ButtonSize::XLarge: return {42, 20, 16, 14, 2, 8};
  }
  return {28, 12, 16, 13, 1, 6};
}

KitButton KitButton::icon_button(std::string glyph, std::string tip) {
  KitButton b;
  b.icon = std::move(glyph);
  b.tooltip = std::move(tip);
  b.kind = ButtonKind::Ghost;
  return b;
}

Response button_ui(Ui& ui, KitButton b) {
  Palette pal = theme(ui);
  ButtonMetrics mt = button_metrics(b.size);
  const float H = mt.height, P = mt.padding, I = mt.icon, R = mt.radius;
  bool has_label = b.label && !b.label->empty();
  bool has_icon = b.icon.has_value();
  float Lw = has_label ? ui.measure_text(*b.label, font(mt.weight, mt.font_size)).x : 0;
  bool icon_only = has_icon && !has_label && !b.trailing_icon;
  const FontChoice shortcut_font{FontFamily::Proportional, 12};
  std::string shortcut_label = b.shortcut && b.show_shortcut ? shortcut_text(*b.shortcut) : std::string();
  float Sw = shortcut_label.empty() ? 0 : ui.measure_text(shortcut_label, shortcut_font).x;

  // C is the content width, W the button's. An icon alone makes a square of side H, and its
  // shortcut text is not drawn. Otherwise an icon trims the padding by 2 in all: with P 12, I 16
  // and a label 50 wide, C is 16 + 6 + 50 = 72 and W is 24 + 72 - 2 = 94.
  float C = icon_only ? I : (has_icon ? I : 0) + (has_icon && has_label ? 6 : 0) + Lw;
  // Matches the painting below: a gap of 6 and a glyph of I - 2 add up to I + 4.
  if (b.trailing_icon) C += I + 4;
  if (!shortcut_label.empty()) C += Sw + 10;
  float W = icon_only ? H : 2 * P + C - (has_icon ? 2 : 0);
  // A minimum that is infinite or not a number is ignored, as it would spoil the layout.
  if (std::isfinite(b.min_width)) W = std::max(W, b.min_width);
  if (b.full_width) W = std::max(W, ui.max_rect().width());

  Rect r = ui.allocate({W, H});
  // The id comes from the first of label, tooltip and icon that is set.
  Response resp = ui.interact(r, ui.widget_id("button", b.label ? *b.label : b.tooltip ? *b.tooltip : b.icon.value_or("")),
                              Sense::Click);
  Interaction in = interaction_for(ui, resp);
  float h = std::clamp(in.hover, 0.0f, 1.0f), p = std::clamp(in.press, 0.0f, 1.0f);
  float m = std::clamp(std::max(in.hover, in.press), 0.0f, 1.0f);

  ButtonKind kind = b.kind;
  // A disabled primary button takes the secondary look before fading, so it loses the accent
  // colour, shadow and gradient. Only this local kind changes, and the shortcut colour below
  // follows it too.
  if (!in.enabled && kind == ButtonKind::Primary) kind = ButtonKind::Secondary;
  Look look = look_for(kind, b.selected, h, p, m, pal);
  if (!in.enabled) {
    look.fill = look.fill.scaled(0.5f);
    look.border = look.border.scaled(0.6f);
    look.text = pal.text_disabled;
  }

  if (ui.is_visible(r)) {
    bool primary = in.enabled && kind == ButtonKind::Primary;
    if (primary) {
      paint_shadow(ui, r, R, 1, 3, Color{0, 0, 0, 60});
      ui.gradient_rect(r, R, lighten(look.fill), look.fill);
    } else {
      ui.rect(r, R, look.fill, look.has_border ? 1.0f : 0.0f, look.has_border ? look.border : Color{});
    }
    std::optional<Color> line;
    if (primary) line = Color{40, 40, 40, 40};
    else if (in.enabled && kind == ButtonKind::Secondary && !b.selected) line = pal.highlight;
    if (line) {
      // Insets the edge line past the rounded corners, but by no more than half the width, so its
      // ends never cross. At width 10 and radius 6, k is 4.5 and both ends meet at 5.
      float k = std::min((r.width() - 1) / 2, R);
      ui.line({r.min.x + 0.5f + k, r.min.y + 1}, {r.max.x - 0.5f - k, r.min.y + 1}, 1, *line);
    }
    float cy = r.center().y;
    if (icon_only) {
      // Selection also switches the glyph to its filled form, in this icon-only case alone.
      paint_glyph(ui, *b.icon, r.center(), I, look.text, b.selected);
    } else {
      // Centring shares out width added by min_width or full_width. The lower bound keeps the
      // start at the padding should the rectangle be narrower than the content needs.
      float x = std::max(r.center().x - C / 2, r.min.x + P - (has_icon ? 2 : 0));
      if (has_icon) {
        paint_glyph(ui, *b.icon, {x + I / 2, cy}, I, look.text);
        x += I + 6;
      }
      if (has_label) {
        ui.text({std::round(x), std::round(cy - cap_height(ui, font(mt.weight, mt.font_size)))}, *b.label,
                font(mt.weight, mt.font_size), look.text);
        x += Lw;
      }
      if (b.trailing_icon) {
        paint_glyph(ui, *b.trailing_icon, {x + 6 + (I - 2) / 2, cy}, I - 2, mix_color(look.text, pal.text_muted, 0.4f));
        x += (I - 2) + 6;
      }
      if (!shortcut_label.empty()) {
        Color sc = !in.enabled ? pal.text_disabled : kind == ButtonKind::Primary ? pal.on_accent.scaled(0.65f) : pal.text_muted;
        ui.text({std::round(x + 10), std::round(cy - cap_height(ui, shortcut_font))}, shortcut_label, shortcut_font, sc);
      }
    }
    paint_focus_ring(ui, r, R, in.focus, pal);
  }

  // Outside the visibility test, so a button that is not painted is still reported.
  AccessNode n;
  n.id = resp.id;
  n.role = b.radio ? Role::RadioButton : b.toggle ? Role::Toggle : Role::Button;
  // An icon button with neither an access name nor a tooltip is reported with an empty name.
  n.label = b.access_name ? *b.access_name : has_label ? *b.label : b.tooltip.value_or("");
  // A radio the arrows landed on is pressed in the frame the focus first
  // shows on it: it is told chosen in that frame, as it is drawn from the
  // next, so a reader hears the choice with the focus.
  const bool chosen = b.selected || (b.radio && resp.clicked);
  n.selected = chosen;
  n.checked = (b.toggle || b.radio) && chosen;
  n.disabled = !in.enabled;
  n.rect = r;
  // Copied now because n is moved away below, while the tooltips still need the name.
  std::string name = n.label;
  // The tooltip becomes a description only beside a label it differs from, so a reader does not
  // hear the same words twice. A detail is joined on: "Export" and "Writes a file" give "Export.
  // Writes a file".
  std::string description = has_label && b.tooltip && *b.tooltip != *b.label ? *b.tooltip : std::string();
  if (b.detail) description = description.empty() ? *b.detail : description + ". " + *b.detail;
  ui.access(std::move(n), description);
  // A detail takes the place of the plain tooltip. Either one is titled with the name when no
  // tooltip text is set, as with a button that has just a shortcut.
  if (b.detail) {
    detail_tooltip(ui, resp, b.tooltip ? *b.tooltip : name, *b.detail, b.shortcut);
  } else if (b.tooltip || b.shortcut) {
    hover_tooltip(ui, resp, b.tooltip ? *b.tooltip : name, b.shortcut);
  }
  return resp;
}

// Senses hover under id 0 and adds no accessibility node, so whatever the icon means has to be
// told by its surroundings.
Response icon_ui(Ui& ui, const KitIcon& icon) {
  Color c = icon.color.value_or(theme(ui).text_secondary);
  // A negative, infinite or not-a-number size becomes 0 rather than reaching the layout.
  float size = std::isfinite(icon.size) ? std::max(0.0f, icon.size) : 0;
  Rect r = ui.allocate({size, size});
  Response resp = ui.interact(r, 0, Sense::Hover);
  if (ui.is_visible(r)) paint_glyph(ui, icon.glyph, r.center(), size, c, icon.filled);
  return resp;
}

}  // namespace palvoro::ui_kit
