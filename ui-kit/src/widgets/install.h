// The toolkit's own pieces (text fields, scroll bars, windows, menus,
// tooltips, selections) styled from the kit's theme, and the one call that
// installs fonts, theme and both styles.
#pragma once

#include <map>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit {

struct WidgetVisuals {
  Color fill;          // strong and weak fill alike
  float outline_width = 1;
  Color outline;
  float fg_width = 1;  // text and line colour and width
  Color fg;
  float radius = 6;
  float expansion = 0;  // growth on interaction
  friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct ShadowStyle {
  Vec2 offset;
  float blur = 0;
  float spread = 0;
  Color color;
  friend bool operator==(const ShadowStyle&, const ShadowStyle&) = default;
};

// A complete style for one mode.
struct ToolkitStyle {
  std::map<TextStyle, FontChoice> text_styles;
  TextStyle drag_value_style = TextStyle::Monospace;

  Vec2 item_spacing{8, 8};
  Vec2 button_padding{12, 4};
  Vec2 interact_size{40, 24};
  float window_margin = 16;
  Vec2 menu_margin{10, 6};  // left and right, top and bottom
  float indent = 16;
  float slider_width = 160;
  float slider_rail_height = 4;
  float combo_width = 160;
  float combo_height = 280;
  float text_edit_width = 200;
  float icon_width = 16, icon_width_inner = 10, icon_spacing = 8;
  float tooltip_width = 320;
  float menu_width = 220;
  float menu_spacing = 4;

  float scroll_bar_width = 8, scroll_handle_min_length = 24, scroll_inner_margin = 2, scroll_outer_margin = 2;
  float scroll_floating_width = 3;
  bool scroll_floating = true;  // overlaid, no space reserved
  float scroll_track_opacity[3] = {0, 0, 0.12f};   // dormant, active, interacting
  float scroll_handle_opacity[3] = {0, 0.35f, 0.55f};

  float tooltip_delay = 0.45f;
  float tooltip_grace = 0.3f;
  bool tooltips_only_when_still = true;
  bool selectable_labels = false;
  float animation_time = 0.15f;

  bool dark = true;
  bool text_color_override = false;
  Color weak_text;
  Color text_edit_bg;
  WidgetVisuals noninteractive, inactive, hovered, active, open;
  Color selection_fill;
  float selection_stroke_width = 1;
  Color selection_stroke;
  Color hyperlink, faint_bg, extreme_bg, code_bg, warn, error;
  float window_radius = 12;
  ShadowStyle window_shadow;
  float window_stroke_width = 1;
  Color window_stroke, window_fill;
  bool window_highlight_topmost = false;
  float menu_radius = 8;
  ShadowStyle popup_shadow;
  Color panel_fill;
  float resize_grip = 10;
  float text_cursor_width = 1.5f;
  Color text_cursor;
  float cursor_blink_on = 0.5f, cursor_blink_off = 0.5f;
  bool cursor_preview = false;
  bool button_frame = true, collapsing_header_frame = false, indent_vline = false, striped = false;
  bool slider_trailing_fill = true, interact_pointer_shape = false;
  float disabled_alpha = 0.45f;
};

// The style for one palette's mode from the theme's two timings.
ToolkitStyle style_for(float tooltip_delay, float animation_time, const Palette& palette);

struct InstallResult {
  bool system_text_found = false;
  bool system_mono_found = false;
};

// Fonts (with the system branch), the default theme, both styles.
InstallResult install(Host& host);
InstallResult install_with(Host& host, const Theme& theme, bool no_system_fonts);
InstallResult install_fonts(Host& host, bool no_system_fonts);
// Stores the theme and sets both styles; fonts stay.
void set_theme(const Theme& theme, Host& host);
// The style in effect for a mode (the installed one, or built from the
// default theme when nothing was installed), valid until the theme is set
// again.
const ToolkitStyle& toolkit_style(Host& host, bool dark);

// Editable-text options in the area's mode: text colour, the selection
// fill, a muted hint.
TextEditOptions text_edit_options(Ui& ui, FontChoice font);

// The frame of a popup or tooltip in the area's mode: fill `surface`,
// 1-point `border`, corner radius 8, the popup shadow.
void paint_popup_frame(Ui& ui, Rect rect);

}  // namespace palvoro::ui_kit
