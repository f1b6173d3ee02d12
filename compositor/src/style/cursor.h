#pragma once
// The pointer style: size, smoothing, hiding, tilt, shadow, click effect and
// look.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "compositor/src/style/color.h"
#include "compositor/src/style/zoom.h"

namespace palvoro {

enum class CursorSmoothing { Smooth, Medium, Rapid };
PV_STYLE_ENUM(CursorSmoothing);

enum class RotationMode { Velocity, Directional };
PV_STYLE_ENUM(RotationMode);

enum class ClickStyle { Circle, Ripple, Ring, Burst, Focus, Label, Mark };
PV_STYLE_ENUM(ClickStyle);

enum class VectorCursors { Never, WhenLowRes, Always };
PV_STYLE_ENUM(VectorCursors);

// "halo" is read as `Dot` and never written.
enum class CursorTheme {
  Classic,
  Light,
  Soft,
  Dot,
  Signature,
  Glass,
  Comet,
  Spotlight,
  Line,
  Print,
  Loupe,
  Laser,
  Play,
  Sketch,
  Pixel,
};
PV_STYLE_ENUM(CursorTheme);

// A slice's own pointer style (project/src/timeline.h) names the same fifteen
// pointers as `CursorTheme`, listed in another order; these two convert by
// name through one table.
enum class SliceCursorStyle : std::uint8_t;
CursorTheme cursor_theme(SliceCursorStyle s);
SliceCursorStyle slice_cursor_style(CursorTheme t);

// Custom pointer colours; every key is required.
struct CursorColors {
  Color fill;
  Color rim;
  Color accent;  // comet trail, laser glow, dot ring, print shadow
  Color click;   // click rings, rays, outlines, marks and the click flash

  bool operator==(const CursorColors&) const = default;
};
PV_STYLE(CursorColors);

struct CursorAnimation {
  double intensity = 1.0;
  bool calm = false;
  bool morph = true;
  bool idle = true;
  bool appear = true;
  bool flash = true;
  double trail_ms = 160.0;
  double trail_width = 1.0;
  double spotlight_radius = 120.0;
  double spotlight_dim = 0.45;
  double glass_frost = 1.0;
  double loupe_zoom = 2.0;
  double loupe_size = 1.85;

  bool operator==(const CursorAnimation&) const = default;
};
PV_STYLE(CursorAnimation);

// The record's own defaults (an empty `cursor` object). A style without a
// `cursor` key holds `CursorSettings::style_default()` instead.
struct CursorSettings {
  bool visible = true;
  double size = 48.0;
  bool smooth_movement = true;
  CursorSmoothing smoothing = CursorSmoothing::Medium;
  std::optional<SpringConfig> movement_spring;  // set: replaces the preset of `smoothing`
  double click_lookahead_ms = 500.0;
  double rapid_window_ms = 175.0;
  double teleport_distance = 500.0;
  double remove_shake_threshold = 250.0;
  std::optional<double> hide_when_idle_ms;
  std::optional<double> loop_before_end_ms;
  std::optional<double> stop_before_end_ms;
  double pressed_scale = 0.9;
  bool click_effect = true;
  ClickStyle click_style = ClickStyle::Circle;
  double click_effect_ms = 450.0;
  double ripple_ms = 900.0;
  bool hide_while_typing = true;
  std::size_t hide_after_keystrokes = 3;
  double hide_window_ms = 1800.0;
  bool tilt = true;
  RotationMode rotation_mode = RotationMode::Velocity;
  double tilt_per_speed = 12.0;
  double max_tilt_deg = 20.0;
  double tilt_smoothing_ms = 120.0;
  double base_rotation_deg = 0.0;
  bool shadow = true;
  double shadow_opacity = 0.3;
  double shadow_offset_pt = 1.5;
  double shadow_blur_pt = 3.0;
  VectorCursors vector_cursors = VectorCursors::WhenLowRes;
  CursorTheme theme = CursorTheme::Classic;
  std::optional<CursorColors> colors;  // none: the theme's own colours
  CursorAnimation animation;
  bool contrast_guard = true;
  double ripple_amplitude = 1.0;
  double ripple_size = 1.0;

  // The pointer of the default style: the record's defaults with the
  // "signature" look, the "ring" click and vector pointers always.
  static CursorSettings style_default() {
    CursorSettings c;
    c.theme = CursorTheme::Signature;
    c.click_style = ClickStyle::Ring;
    c.vector_cursors = VectorCursors::Always;
    return c;
  }

  bool operator==(const CursorSettings&) const = default;
};
PV_STYLE(CursorSettings);

}  // namespace palvoro
