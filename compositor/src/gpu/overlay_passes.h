#pragma once
// What the overlay passes share: the vertex program of one triangle over the
// whole target, and the trilinear sampler they read their textures with.

#include "gpu/src/gpu.h"

namespace palvoro::overlays {

// One triangle over the whole target (three vertices, no buffers).
extern const char* const kFullscreenVertex;

// Linear filtering between texels and between levels, clamped to the edge.
gpu::Sampler linear_sampler(const gpu::Device& device);

}  // namespace palvoro::overlays
