#include "editor/src/sidebar/motion_feel.h"

#include <cmath>

namespace palvoro::motion_feel {

namespace {
constexpr FeelPreset kPresets[4] = {
    {400, 40, 1.0, 400, 40, CursorSmoothing::Rapid},
    {125, 12, 1.5, 170, 26, CursorSmoothing::Medium},
    {170, 11, 1.2, 200, 16, CursorSmoothing::Smooth},
    {260, 24, 1.0, 320, 34, CursorSmoothing::Rapid},
};

// Off by more than `tolerance`; a value that is not a number always is.
bool away(double value, double target, double tolerance) { return !(std::fabs(value - target) <= tolerance); }
}  // namespace

const FeelPreset& preset(Feel feel) { return kPresets[std::size_t(feel) < 4 ? std::size_t(feel) : 1]; }

void apply(Style& style, Feel feel) {
  if (!style.motion.joins_feel && style.motion.feel != Feel::Off) style.motion.joins_feel = style.motion.feel;
  style.motion.feel = feel;
  const FeelPreset& p = preset(feel);
  style.zoom.screen_spring.stiffness = p.zoom_stiffness;
  style.zoom.screen_spring.damping = p.zoom_damping;
  style.zoom.screen_spring.mass = p.zoom_mass;
  style.camera.spring.stiffness = p.camera_stiffness;
  style.camera.spring.damping = p.camera_damping;
  style.cursor.smoothing = p.smoothing;
  style.cursor.movement_spring.reset();
}

bool zoom_spring_modified(const Style& style) {
  const FeelPreset& p = preset(style.motion.feel);
  const SpringConfig& s = style.zoom.screen_spring;
  return away(s.stiffness, p.zoom_stiffness, 0.5) || away(s.damping, p.zoom_damping, 0.05) ||
         away(s.mass, p.zoom_mass, 0.01);
}

bool camera_spring_modified(const Style& style) {
  const FeelPreset& p = preset(style.motion.feel);
  const SpringConfig& s = style.camera.spring;
  return away(s.stiffness, p.camera_stiffness, 0.5) || away(s.damping, p.camera_damping, 0.05);
}

bool is_modified(const Style& style) {
  return zoom_spring_modified(style) || camera_spring_modified(style) || style.cursor.movement_spring.has_value() ||
         style.cursor.smoothing != preset(style.motion.feel).smoothing;
}

}  // namespace palvoro::motion_feel
