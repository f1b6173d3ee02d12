/*
 * Shares one immutable theme through the host's memory and hands out its palettes by value.
 * `store_theme` puts a handle under a fixed key, and `theme_for` reads it back and picks the dark
 * or light half, using the built-in palettes until a theme is stored. `theme` does the same with
 * the mode taken from the calling area, and the window background is painted through it.
 */
#include "ui-kit/src/widgets/theme.h"

#include <algorithm>

namespace palvoro::ui_kit {

namespace {

constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

// Reading and writing must agree on both this key and the stored type, a shared pointer to a const
// Theme.
Id theme_key() {
  static const Id id = make_id("ui_kit::theme");
  return id;
}

}  // namespace

Palette Palette::default_dark() {
  Palette p;
  p.window_bg = Color::rgb(0x121212);
  p.panel_bg = Color::rgb(0x1B1B1D);
  p.surface = Color::rgb(0x242427);
  p.surface_hover = Color::rgb(0x2D2D31);
  p.surface_pressed = Color::rgb(0x35353A);
  p.sunken = Color::rgb(0x151517);
  // Translucent entries hold colour channels already multiplied by their alpha, so this is white
  // at alpha 18, not a dark grey. A new value must be scaled the same way.
  p.hairline = rgba(18, 18, 18, 18);
  p.border = rgba(31, 31, 31, 31);
  p.highlight = rgba(13, 13, 13, 13);
  p.text = Color::rgb(0xF7F5F2);
  p.text_secondary = Color::rgb(0xB0ABA4);
  p.text_muted = Color::rgb(0x7F7A74);
  p.text_disabled = Color::rgb(0x4F4C49);
  p.on_accent = Color::rgb(0x1E1E1E);
  p.accent = Color::rgb(0xFF8A5C);
  p.accent_hover = Color::rgb(0xFF976C);
  p.accent_pressed = Color::rgb(0xF27C4E);
  // The accent (255, 138, 92) at alpha 41: 138 * 41 / 255 gives 22 and 92 * 41 / 255 gives 15.
  p.accent_soft = rgba(41, 22, 15, 41);
  p.focus = rgba(140, 83, 59, 140);
  p.strong = Color::rgb(0xF7F5F2);
  p.strong_hover = Color::rgb(0xFFFFFF);
  p.strong_pressed = Color::rgb(0xE6E2DB);
  p.on_strong = Color::rgb(0x1E1E1E);
  p.success = Color::rgb(0x3DD68C);
  p.warning = Color::rgb(0xF2C14E);
  p.danger = Color::rgb(0xFF5D5D);
  p.notice = Color::rgb(0xFF8A5C);
  p.scrim = rgba(6, 6, 6, 158);
  p.shadow = rgba(0, 0, 0, 115);
  p.dark = true;
  return p;
}

Palette Palette::default_light() {
  Palette p;
  p.window_bg = Color::rgb(0xF7F5F2);
  p.panel_bg = Color::rgb(0xFBFAF8);
  p.surface = Color::rgb(0xFFFFFF);
  p.surface_hover = Color::rgb(0xF0EDE8);
  p.surface_pressed = Color::rgb(0xE6E2DB);
  p.sunken = Color::rgb(0xEFECE7);
  // The light palette's thin lines are its text colour made translucent: 0x1E is 30, and 30 * 20 /
  // 255 gives 2.
  p.hairline = rgba(2, 2, 2, 20);
  p.border = rgba(4, 4, 4, 36);
  p.highlight = rgba(153, 153, 153, 153);
  p.text = Color::rgb(0x1E1E1E);
  p.text_secondary = Color::rgb(0x6A655F);
  p.text_muted = Color::rgb(0x8F8A83);
  p.text_disabled = Color::rgb(0xBDB8B0);
  p.on_accent = Color::rgb(0x1E1E1E);
  p.accent = Color::rgb(0xFF8A5C);
  p.accent_hover = Color::rgb(0xFF976C);
  p.accent_pressed = Color::rgb(0xF27C4E);
  p.accent_soft = Color::rgb(0xFFE0D0);
  p.focus = rgba(128, 69, 46, 128);
  p.strong = Color::rgb(0x1E1E1E);
  p.strong_hover = Color::rgb(0x353535);
  p.strong_pressed = Color::rgb(0x000000);
  p.on_strong = Color::rgb(0xF7F5F2);
  p.success = Color::rgb(0x1FA971);
  p.warning = Color::rgb(0xB8860B);
  p.danger = Color::rgb(0xE5484D);
  p.notice = Color::rgb(0xFF8A5C);
  p.scrim = rgba(10, 10, 10, 82);
  p.shadow = rgba(5, 5, 5, 41);
  p.dark = false;
  return p;
}

Color Palette::tone(int t) const {
  switch (t) {
    case 1: return accent;
    case 2: return success;
    case 3: return warning;
    case 4: return danger;
    case 5: return notice;
    default: return text_secondary;
  }
}

// The returned copy of the handle keeps its theme alive even if another one is stored meanwhile.
// Null means none has been stored.
std::shared_ptr<const Theme> theme_handle(Host& host) {
  if (auto* h = host.get<std::shared_ptr<const Theme>>(theme_key())) return *h;
  return nullptr;
}

Palette theme_for(Host& host, bool dark) {
  // Read in place: no handle is copied for a palette asked for many times a frame.
  if (auto* h = host.get<std::shared_ptr<const Theme>>(theme_key()); h && *h) return dark ? (*h)->dark : (*h)->light;
  return dark ? Palette::default_dark() : Palette::default_light();
}

Palette theme(const Ui& ui) { return theme_for(ui.host(), ui.dark()); }

bool theme_installed(Host& host) { return theme_handle(host) != nullptr; }

// Builds a new object instead of editing the stored one, so a handle taken earlier keeps its old
// values.
void store_theme(Host& host, Theme t) {
  host.put<std::shared_ptr<const Theme>>(theme_key(), std::make_shared<const Theme>(std::move(t)));
}

void paint_window_background(Ui& ui) {
  // The whole screen, whatever the calling area's own clip.
  Ui bg(ui.host(), {{0, 0}, ui.host().input().screen});
  // This area is made from the host alone, so the caller's mode is handed over explicitly.
  bg.set_dark(ui.dark());
  bg.set_layer(Layer::Background);
  bg.fill_rect(bg.max_rect(), 0, theme(ui).window_bg);
}

// Scales alpha together with the colour channels, which keeps the result premultiplied. The cast
// truncates, so adding 0.5 rounds: the accent (255, 138, 92, 255) becomes (97, 52, 35, 97).
Color selection_fill(const Palette& p) {
  auto f = [](std::uint8_t v) { return std::uint8_t(std::min(255.0f, v * 0.38f + 0.5f)); };
  return {f(p.accent.r), f(p.accent.g), f(p.accent.b), f(p.accent.a)};
}

}  // namespace palvoro::ui_kit
