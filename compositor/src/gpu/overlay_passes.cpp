#include "compositor/src/gpu/overlay_passes.h"

#include "compositor/src/gpu/shader_snippets.h"

namespace palvoro::overlays {

const char* const kFullscreenVertex = compositor::fullscreen_vertex_source();

gpu::Sampler linear_sampler(const gpu::Device& device) {
  gpu::SamplerDesc sd;
  sd.label = "overlay linear";
  sd.mag = gpu::FilterMode::Linear;
  sd.min = gpu::FilterMode::Linear;
  sd.mipmap = gpu::FilterMode::Linear;
  sd.address = gpu::AddressMode::ClampToEdge;
  return device.create_sampler(sd);
}

}  // namespace palvoro::overlays
