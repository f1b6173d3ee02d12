/*
 * Builds one pipeline and sampler up front, then for each draw rewrites the uniforms and covers
 * the target with a single three-vertex draw.
 */
#include "compositor/src/gpu/slide_backdrop.h"
#include "compositor/src/gpu/overlay_passes.h"
#include "compositor/src/gpu/glsl_sources.h"

namespace palvoro::overlays {

Result<BackdropPass> BackdropPass::create(const gpu::Device& device) {
  BackdropPass p;
  p.device_ = device;
  gpu::RenderPipelineDesc d;
  d.label = "slide backdrop";
  d.vertex_source = compositor::glsl::slide_backdrop_vert;
  d.fragment_source = compositor::glsl::slide_backdrop;
  // Fixes the format of the views that `draw` can take as its target.
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  // Pairs the texture at binding 16 with the sampler at 17; the bind group in `draw` has to use
  // the same numbers.
  d.texture_samplers = {{16, 17}};
  PV_TRY_ASSIGN(p.pipeline_, device.create_render_pipeline(d));
  p.sampler_ = linear_sampler(device);
  return p;
}

Status BackdropPass::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const gpu::TextureView& screen,
                          const gpu::Buffer& uniforms, const BackdropUniforms& u) {
  PV_TRY(device_.queue().write_buffer(uniforms, 0, {reinterpret_cast<const std::uint8_t*>(&u), sizeof u}));
  gpu::ColorAttachment a;
  a.view = target;
  a.load = gpu::LoadOp::Clear;
  a.clear = {0, 0, 0, 1};
  auto pass = encoder.begin_render_pass("slide backdrop", a);
  pass.set_pipeline(pipeline_);
  // Made for each draw, since the screen view and the uniform buffer are the caller's and may
  // change between calls.
  pass.set_bind_group(
      device_.create_bind_group("slide backdrop", {{16, screen}, {17, sampler_}, {18, gpu::BufferBinding{uniforms}}}));
  pass.draw(3);
  return ok();
}

}  // namespace palvoro::overlays
