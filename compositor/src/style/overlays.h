#pragma once
// The video-wide look of the overlay layers: masks, the magnifier lens and the
// keycaps of keyboard shortcuts. Lengths are pixels of a frame whose shorter
// side is 1080 pixels.

#include <string>
#include <vector>

#include "compositor/src/style/color.h"
#include "compositor/src/style/zoom.h"

namespace palvoro {

struct MaskStyle {
  double corner_radius = 12.0;
  Color redact_color = Color::bytes(21, 23, 28);
  double sensitive_fade_ms = 120.0;  // blur, pixelate and redact masks
  double highlight_fade_ms = 250.0;
  double highlight_feather = 2.0;

  bool operator==(const MaskStyle&) const = default;
};
PV_STYLE(MaskStyle);

struct MagnifierStyle {
  double bevel = 0.22;
  double refraction = 0.6;
  double chromatic_aberration = 0.5;
  double shadow = 0.35;
  bool glass = true;
  // A missing `follow` gives the lens's own spring; a present one fills its
  // missing keys from the spring defaults.
  SpringConfig follow{260.0, 36.0, 1.5, false, 0.00001};
  double transition_ms = 260.0;

  bool operator==(const MagnifierStyle&) const = default;
};
PV_STYLE(MagnifierStyle);

enum class ShortcutPosition { BottomCenter, TopCenter, BottomLeft, BottomRight, TopLeft, TopRight };
PV_STYLE_ENUM(ShortcutPosition);

enum class KeycapTheme { Dark, Light };
PV_STYLE_ENUM(KeycapTheme);

struct ShortcutStyle {
  bool enabled = false;
  bool show_single_keys = false;
  double size = 0.05;  // keycap height as a share of the frame height
  ShortcutPosition position = ShortcutPosition::BottomCenter;
  double margin = 0.12;
  KeycapTheme theme = KeycapTheme::Dark;
  std::vector<std::string> hidden;  // keycap labels ("⌘Z") never shown
  double hold_ms = 1100.0;
  double fade_in_ms = 140.0;
  double fade_out_ms = 240.0;
  double group_ms = 2000.0;

  bool operator==(const ShortcutStyle&) const = default;
};
PV_STYLE(ShortcutStyle);

struct OverlayStyle {
  MaskStyle masks;
  MagnifierStyle magnifier;
  ShortcutStyle shortcuts;

  bool operator==(const OverlayStyle&) const = default;
};
PV_STYLE(OverlayStyle);

}  // namespace palvoro
