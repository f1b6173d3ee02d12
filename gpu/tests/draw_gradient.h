#pragma once
// Drawing helpers of the GPU tests: a triangle over the whole target, and a
// 96 × 64 gradient with noise drawn on a device of its own and read back
// (the same bytes wherever a device of the same driver draws it).

#include <cstdint>
#include <vector>

#include "base/src/error.h"
#include "gpu/src/gpu.h"
#include "gpu/src/readback.h"

namespace palvoro::gpu {

// One triangle over the whole target.
inline constexpr const char* kWholeTargetVertex = R"(
  void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
  })";

inline Result<std::vector<std::uint8_t>> draw_test_gradient(const DeviceOptions& options) {
  PV_TRY_ASSIGN(Device d, Device::request(options));
  TextureDesc td;
  td.label = "picture";
  td.width = 96;
  td.height = 64;
  td.format = TextureFormat::Rgba8Unorm;
  td.usage = texture_usage::kCopySrc | texture_usage::kRenderAttachment;
  PV_TRY_ASSIGN(Texture t, d.create_texture(td));
  RenderPipelineDesc pd;
  pd.label = "gradient";
  pd.vertex_source = kWholeTargetVertex;
  pd.fragment_source =
      "out vec4 color; void main() { vec2 p = gl_FragCoord.xy; color = vec4(p.x / 96.0, p.y / 64.0, "
      "fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453), 1.0); }";
  pd.target = TextureFormat::Rgba8Unorm;
  PV_TRY_ASSIGN(RenderPipeline p, d.create_render_pipeline(pd));
  PV_TRY_ASSIGN(ReadbackRing ring, ReadbackRing::create(d, "readback", 96, 64, TextureFormat::Rgba8Unorm, 1));
  auto enc = d.create_command_encoder("draw");
  {
    ColorAttachment a;
    a.view = t.default_view();
    auto pass = enc.begin_render_pass("draw", a);
    pass.set_pipeline(p);
    pass.draw(3);
  }
  PV_TRY_ASSIGN(std::size_t slot, ring.record(enc, t));
  PV_TRY(d.queue().submit(enc));
  std::vector<std::uint8_t> out(ring.frame_bytes());
  PV_TRY(ring.read(slot, out));
  return out;
}

}  // namespace palvoro::gpu
