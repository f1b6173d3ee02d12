#pragma once
// The magnifier lens: a round glass loupe over the finished frame that opens
// and closes with an animation and follows the pointer. The state at an output
// time is a pure function of the scene and that time, so a frame drawn alone
// shows the lens where a frame drawn after all earlier ones would.

#include <optional>
#include <span>

#include "compositor/src/scene/scene.h"

namespace palvoro::magnifier {

struct LensState {
  Vec2 center;          // output px
  double radius = 0;    // drawn radius, output px
  double magnification = 1;
  double opacity = 0;   // the open progress, 0..1
};

// Where the shown screen sits in the output (the frame's placement).
struct ShownFrame {
  Vec2 output_size;   // W, H in px
  Vec2 screen_center; // output px
  Vec2 screen_size;   // output px
};

// The pointer position at t in screen-frame px, held over gaps longer than
// 0.25 s; none without samples.
std::optional<Vec2> pointer_px(std::span<const TimedPoint> samples, double t);

// The pointer at t as a fraction of the crop shown; none without samples.
std::optional<Vec2> focus_at(std::span<const TimedPoint> samples, Vec2 frame_size, const Rect01& crop, double t);
std::optional<Vec2> focus_at(const Scene& scene, double t);

// Opening, size and glass values of the lens at t, before its placement.
struct LensPhase {
  double magnification = 1;
  double radius = 0;      // fraction of the output's shorter side
  double opacity = 0;
  double size_factor = 1;
};
std::optional<LensPhase> phase_at(std::span<const PlacedMagnifier> spans, double transition_ms, double t);

// The lens at t, or none when no lens shows. `focus` gives the focus at a
// time (none when there is no pointer).
template <typename Focus>
std::optional<LensState> lens_at(std::span<const PlacedMagnifier> spans, const MagnifierStyle& style, double fps,
                                 const ShownFrame& frame, double t, Focus&& focus);
std::optional<LensState> lens_at(const Scene& scene, const ShownFrame& frame, double t);

// The lens's focus point after the follow spring, at t (see lens_at).
template <typename Focus>
Vec2 followed_focus(const SpringConfig& follow, double fps, double t, Focus&& focus);

// The 48-byte lens uniform record.
struct LensUniforms {
  float center[2];
  float radius;
  float magnification;
  float output_size[2];
  float bevel;
  float refraction;
  float aberration;
  float shadow;
  float glass;
  float opacity;
};
static_assert(sizeof(LensUniforms) == 48);
LensUniforms lens_uniforms(const LensState& lens, const MagnifierStyle& style, Vec2 output_size);

}  // namespace palvoro::magnifier

#include "compositor/src/overlays/magnifier_inl.h"
