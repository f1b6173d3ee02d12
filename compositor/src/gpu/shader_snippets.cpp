/*
 * Hands out the shared GLSL texts from `glsl_sources.h` as they are, without copying.
 */
#include "compositor/src/gpu/shader_snippets.h"

#include "compositor/src/gpu/glsl_sources.h"

namespace palvoro::compositor {

const char* fullscreen_vertex_source() { return glsl::fullscreen_vert; }

const char* bspline_source() { return glsl::bspline; }

}  // namespace palvoro::compositor
