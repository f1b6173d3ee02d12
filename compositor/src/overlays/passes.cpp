#include "compositor/src/overlays/passes.h"

namespace palvoro::overlays {

const char* const kFullscreenVertex = R"(
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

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
