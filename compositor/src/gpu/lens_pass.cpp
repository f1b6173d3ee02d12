/*
 * Draws the composed scene through the lens program in one full-screen pass. Creation makes the
 * pipeline, sampler and a single uniform buffer; each draw refills that buffer, then records the
 * pass into the caller's encoder.
 */
#include "compositor/src/gpu/lens_pass.h"
#include "compositor/src/gpu/overlay_passes.h"
#include "compositor/src/gpu/glsl_sources.h"

namespace palvoro::overlays {

Result<LensPass> LensPass::create(const gpu::Device& device) {
  LensPass p;
  p.device_ = device;
  gpu::RenderPipelineDesc d;
  d.label = "overlay lens";
  d.vertex_source = kFullscreenVertex;
  d.fragment_source = compositor::glsl::lens;
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  d.texture_samplers = {{10, 11}};
  PV_TRY_ASSIGN(p.pipeline_, device.create_render_pipeline(d));
  p.sampler_ = linear_sampler(device);
  PV_TRY_ASSIGN(p.buffer_, device.create_buffer("overlay lens", sizeof(magnifier::LensUniforms),
                                                gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst));
  return p;
}

// The pass samples the scene while writing the target, so the two must be different textures. A
// failed uniform write returns before any pass is begun, leaving the encoder as it was.
Status LensPass::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const gpu::TextureView& scene,
                      const magnifier::LensUniforms& u) {
  PV_TRY(device_.queue().write_buffer(buffer_, 0, {reinterpret_cast<const std::uint8_t*>(&u), sizeof u}));
  gpu::ColorAttachment a;
  a.view = target;
  a.load = gpu::LoadOp::Clear;
  auto pass = encoder.begin_render_pass("overlay lens", a);
  pass.set_pipeline(pipeline_);
  // Made anew for each draw because the scene view comes from the caller.
  pass.set_bind_group(device_.create_bind_group("overlay lens", {{10, scene}, {11, sampler_}, {12, gpu::BufferBinding{buffer_}}}));
  pass.draw(3);
  return ok();
}

}  // namespace palvoro::overlays
