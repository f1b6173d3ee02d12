#include "compositor/src/gpu/slide_backdrop.h"
#include "compositor/src/gpu/overlay_passes.h"

namespace palvoro::overlays {
namespace {

// One triangle over the target with uv running 0..1 down and right.
const char* kVertex = R"(
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
  v_uv = corner;
}
)";

const char* kBackdrop = R"(
layout(binding = 16) uniform sampler2D backdrop_tex;
layout(std140, binding = 18) uniform BackdropUniforms { vec4 crop; vec4 tint; float lod; float pad; vec2 texel; } bk;
in vec2 v_uv;
out vec4 frag_color;
void main() {
  vec2 uv = bk.crop.xy + v_uv * bk.crop.zw;
  vec3 c = vec3(0.0);
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) c += textureLod(backdrop_tex, uv + vec2(x, y) * bk.texel * 1.25, bk.lod).rgb;
  c /= 9.0;
  frag_color = vec4(mix(c, bk.tint.rgb, bk.tint.a), 1.0);
}
)";

}  // namespace

Result<BackdropPass> BackdropPass::create(const gpu::Device& device) {
  BackdropPass p;
  p.device_ = device;
  gpu::RenderPipelineDesc d;
  d.label = "slide backdrop";
  d.vertex_source = kVertex;
  d.fragment_source = kBackdrop;
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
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
  pass.set_bind_group(
      device_.create_bind_group("slide backdrop", {{16, screen}, {17, sampler_}, {18, gpu::BufferBinding{uniforms}}}));
  pass.draw(3);
  return ok();
}

}  // namespace palvoro::overlays
