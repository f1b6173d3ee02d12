#pragma once
// GLSL 4.50 sources of the compositor's programs.

#include "compositor/src/gpu/shader_snippets.h"

namespace palvoro::compositor {

// The three parameter blocks (Uniforms u, Visuals v, CursorFx fx), std140.
const char* composite_blocks_source();
// The composite program, to follow the blocks; defines MOTION_BLUR, HQ, INSET, SHADOW, CURSOR and
// CAPTION switch its parts.
const char* composite_fragment_source();
// The composite's vertex stage (the blocks included): one triangle over the
// target, and, for the blurred interior whose samples lie on a line, that
// line's terms; built with the same defines as the fragment stage.
const char* composite_vertex_source();
// The pointer's shadow map of a frame (the blocks included): binding 4 the
// sprite, 10 the map's size in texels.
const char* pointer_shadow_map_fragment_source();
// Halves a level: the mean of the 2 × 2 source texels (binding 1).
const char* mip_fragment_source();
// Halves a level with the tent filter: four bilinear taps at ±0.75 source
// texels around the pixel's centre (binding 1 through a linear sampler).
const char* mip_tent_fragment_source();
// Copies binding 1 to the target texel for texel.
const char* blit_fragment_source();

}  // namespace palvoro::compositor
