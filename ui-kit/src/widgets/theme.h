// The one theme every widget paints with: a dark and a light palette and the
// kit's two timing values, stored in the host's per-id memory.
#pragma once

#include <memory>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct Palette {
  Color window_bg, panel_bg, surface, surface_hover, surface_pressed, sunken, hairline, border, highlight;
  Color text, text_secondary, text_muted, text_disabled, on_accent;
  Color accent, accent_hover, accent_pressed, accent_soft, focus;
  Color strong, strong_hover, strong_pressed, on_strong;
  Color success, warning, danger, notice, scrim, shadow;
  bool dark = true;

  static Palette default_dark();
  static Palette default_light();
  // The fill colour of a progress tone: 0 secondary text, 1 accent, 2
  // success, 3 warning, 4 danger, 5 notice; others read as 0.
  Color tone(int tone) const;
  friend bool operator==(const Palette&, const Palette&) = default;
};

struct Theme {
  float tooltip_delay = 0.45f;  // seconds
  float animation_time = 0.15f;  // seconds
  Palette dark = Palette::default_dark();
  Palette light = Palette::default_light();
};

// The palette of the mode in effect for the area.
Palette theme(const Ui& ui);
Palette theme_for(Host& host, bool dark);
bool theme_installed(Host& host);
void store_theme(Host& host, Theme theme);
std::shared_ptr<const Theme> theme_handle(Host& host);
// Fills the whole screen on the background layer; called first in a frame.
void paint_window_background(Ui& ui);

// The text selection fill derived from the accent.
Color selection_fill(const Palette& p);

}  // namespace palvoro::ui_kit
