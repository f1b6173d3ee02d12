#pragma once
// Springs, automatic zoom settings and motion blur.

#include <cstdint>

#include "compositor/src/style/color.h"

namespace palvoro {

// The parameters of a spring-animated value. The defaults here fill keys
// missing inside a spring that is present; a record whose spring key is
// missing altogether gives the whole spring its own value.
struct SpringConfig {
  double stiffness = 125.0;
  double damping = 12.0;
  double mass = 1.5;
  bool clamp = false;  // raise damping toward critical while rushing toward or past the target
  double precision = 0.002;

  bool operator==(const SpringConfig&) const = default;
};
PV_STYLE(SpringConfig);

// How automatic zooms are made from clicks and how the zoomed screen moves.
struct ZoomSettings {
  bool auto_zoom = true;  // key "auto"
  double scale = 2.0;
  double padding = 0.15;
  double lead_in_ms = 300.0;
  double hold_ms = 2500.0;
  double merge_gap_ms = 2500.0;
  bool start_animation_early = false;
  double group_size = 0.5;
  SpringConfig screen_spring{125.0, 12.0, 1.5, true, 0.002};
  double background_parallax = 0.125;
  double background_zoom_blur = 8.0;

  bool operator==(const ZoomSettings&) const = default;
};
PV_STYLE(ZoomSettings);

struct MotionBlur {
  bool enabled = true;
  double amount = 0.5;  // shutter, as a share of one frame at 60 fps
  std::uint32_t export_samples = 16;
  std::uint32_t preview_samples = 6;

  bool operator==(const MotionBlur&) const = default;
};
PV_STYLE(MotionBlur);

}  // namespace palvoro
