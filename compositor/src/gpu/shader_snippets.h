#pragma once
// GLSL pieces that several programs share: pasted in front of a program's
// own source (they are plain functions, no bindings of their own).

namespace palvoro::compositor {

// The vertex program of one triangle over the whole target, from the vertex
// index alone (three vertices, no buffers).
const char* fullscreen_vertex_source();

// `vec3 bspline_tap(sampler2D tex, vec2 uv, float level)`: a cubic B-spline
// sample of one level made of four bilinear taps (the texture must be read
// through a linear sampler), smooth where a small level is enlarged a lot:
// no blocks and no diamonds.
const char* bspline_source();

}  // namespace palvoro::compositor
