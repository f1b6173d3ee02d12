/*
 * Turns a theme's two palettes into full toolkit styles, one for dark mode and one for light, and
 * keeps the pair in the host under a single key. Setting a theme writes the pair and hands its
 * timings to the host; later lookups read it back by mode, or use a fixed pair built from the
 * default theme when none was stored. The popup frame and the text field options combine that
 * style with the palette of the area being drawn.
 */
#include "ui-kit/src/widgets/install.h"

#include <algorithm>
#include <cmath>

namespace palvoro::ui_kit {

namespace {

struct Styles {
  ToolkitStyle dark, light;
};

// set_theme writes under this id and toolkit_style reads with it, both as Styles; the static makes
// it once.
Id styles_key() {
  static const Id id = make_id("ui_kit::toolkit_styles");
  return id;
}

// Radius 6 and expansion 0 are shared by the five widget states, which differ in colours and line
// widths alone.
WidgetVisuals visuals(Color fill, float ow, Color outline, float fw, Color fg) { return {fill, ow, outline, fw, fg, 6, 0}; }

}  // namespace

ToolkitStyle style_for(float tooltip_delay, float animation_time, const Palette& p) {
  // Fields not assigned in this function, such as spacing and the scroll bar sizes, keep the
  // defaults from the header.
  ToolkitStyle s;
  for (TextStyle t : {TextStyle::Small, TextStyle::Body, TextStyle::Monospace, TextStyle::Button, TextStyle::Heading,
                      TextStyle::Caption, TextStyle::SmallLabel, TextStyle::Title, TextStyle::Headline,
                      TextStyle::Display})
    s.text_styles[t] = text_style(t);
  s.drag_value_style = TextStyle::Monospace;
  s.tooltip_delay = tooltip_delay;
  s.animation_time = animation_time;

  s.dark = p.dark;
  s.text_color_override = false;
  s.weak_text = p.text_muted;
  s.text_edit_bg = p.sunken;
  s.noninteractive = visuals(p.panel_bg, 1, p.hairline, 1, p.text_secondary);
  s.inactive = visuals(p.surface, 1, p.border, 1.5f, p.text);
  s.hovered = visuals(p.surface_hover, 1, p.border, 1.5f, p.text);
  s.active = visuals(p.surface_pressed, 1, p.border, 1.5f, p.text);
  s.open = visuals(p.surface_hover, 1, p.border, 1.5f, p.text);
  // Scales to 38 percent and rounds to the nearest whole: 200 gives 76, 255 gives 97. Alpha goes
  // through it too, so an opaque accent becomes a see-through selection fill.
  auto sel = [](std::uint8_t v) { return std::uint8_t(std::clamp(std::floor(float(v) * 0.38f + 0.5f), 0.0f, 255.0f)); };
  s.selection_fill = {sel(p.accent.r), sel(p.accent.g), sel(p.accent.b), sel(p.accent.a)};
  s.selection_stroke_width = 1;
  s.selection_stroke = p.accent_hover;
  s.hyperlink = p.accent_hover;
  s.faint_bg = p.surface;
  s.extreme_bg = p.sunken;
  s.code_bg = p.surface;
  s.warn = p.warning;
  s.error = p.danger;
  s.window_radius = 12;
  s.window_shadow = {{0, 16}, 40, 0, p.shadow};
  s.window_stroke_width = 1;
  s.window_stroke = p.border;
  s.window_fill = p.surface;
  s.window_highlight_topmost = false;
  s.menu_radius = 8;
  s.popup_shadow = {{0, 8}, 24, 0, p.shadow};
  s.panel_fill = p.panel_bg;
  s.resize_grip = 10;
  s.text_cursor_width = 1.5f;
  s.text_cursor = p.accent_hover;
  s.disabled_alpha = 0.45f;
  return s;
}

void set_theme(const Theme& theme, Host& host) {
  store_theme(host, theme);
  host.put(styles_key(), Styles{style_for(theme.tooltip_delay, theme.animation_time, theme.dark),
                                style_for(theme.tooltip_delay, theme.animation_time, theme.light)});
  // The host runs the toolkit's timings: kit motion and tooltips follow them.
  host.set_animation_time(theme.animation_time);
  // 0.3 repeats the default of tooltip_grace in ToolkitStyle, which is not read here, so the two
  // have to be changed together.
  host.set_tooltip_timing(theme.tooltip_delay, 0.3f);
  host.set_tooltip_frame({8, 6}, paint_popup_frame);
}

const ToolkitStyle& toolkit_style(Host& host, bool dark) {
  if (Styles* s = host.get<Styles>(styles_key())) return dark ? s->dark : s->light;
  // Built on the first lookup that finds no stored styles, then kept for the rest of the program.
  static const Styles fallback = [] {
    Theme t;
    return Styles{style_for(t.tooltip_delay, t.animation_time, t.dark), style_for(t.tooltip_delay, t.animation_time, t.light)};
  }();
  return dark ? fallback.dark : fallback.light;
}

InstallResult install_fonts(Host& host, bool no_system_fonts) {
  BuiltFonts built = build_fonts(no_system_fonts);
  host.set_fonts(built.definitions);
  return {built.system_text_found, built.system_mono_found};
}

InstallResult install_with(Host& host, const Theme& theme, bool no_system_fonts) {
  InstallResult r = install_fonts(host, no_system_fonts);
  set_theme(theme, host);
  return r;
}

InstallResult install(Host& host) { return install_with(host, Theme{}, false); }

void paint_popup_frame(Ui& ui, Rect rect) {
  const ToolkitStyle& st = toolkit_style(ui.host(), ui.dark());
  Palette p = theme(ui);
  ui.shadow(rect, st.menu_radius, st.popup_shadow.blur, st.popup_shadow.offset, st.popup_shadow.color);
  ui.rect(rect, st.menu_radius, p.surface, 1, p.border);
}

}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {

TextEditOptions text_edit_options(Ui& ui, FontChoice font) {
  const ToolkitStyle& st = toolkit_style(ui.host(), ui.dark());
  Palette p = theme(ui);
  TextEditOptions o;
  o.font = font;
  o.color = p.text;
  // Comes from the style, where the accent is already scaled down; the text and hint colours come
  // straight from the palette.
  o.selection = st.selection_fill;
  o.hint_color = p.text_muted;
  return o;
}

}  // namespace palvoro::ui_kit
