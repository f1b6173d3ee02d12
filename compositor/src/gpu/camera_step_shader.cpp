// The camera step's program: the shared B-spline tap, then the step's own
// passes (glsl/camera_step.glsl).

#include "compositor/src/camera/camera_step.h"

#include <string>

#include "compositor/src/gpu/glsl_sources.h"
#include "compositor/src/gpu/shader_snippets.h"

namespace palvoro::camera_fx {

const char* camera_fx_vertex_source() { return compositor::fullscreen_vertex_source(); }

const char* camera_fx_source() {
  static const std::string source = std::string(compositor::bspline_source()) + compositor::glsl::camera_step;
  return source.c_str();
}

}  // namespace palvoro::camera_fx
