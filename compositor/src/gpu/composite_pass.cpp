#include "compositor/src/gpu/composite_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "base/src/hash.h"
#include "compositor/src/gpu/composite_shader.h"

namespace palvoro::compositor {

namespace {

template <class T>
std::span<const std::uint8_t> bytes_of(const T& v) {
  return {reinterpret_cast<const std::uint8_t*>(&v), sizeof(T)};
}

}  // namespace

unsigned CompositeFeatures::bits() const {
  return unsigned(motion_blur) | unsigned(hq) << 1 | unsigned(inset) << 2 | unsigned(shadow) << 3 |
         unsigned(cursor) << 4 | unsigned(caption) << 5 | unsigned(hq_magnify) << 6 | unsigned(circle_corners) << 7 |
         unsigned(bg_blur) << 8 | unsigned(bg_grain) << 9;
}

std::vector<std::string> CompositeFeatures::defines() const {
  std::vector<std::string> d;
  if (motion_blur) d.push_back("MOTION_BLUR 1");
  if (hq) d.push_back("HQ 1");
  if (hq && hq_magnify) d.push_back("HQ_MAGNIFY 1");
  if (circle_corners) d.push_back("CIRCLE_CORNERS 1");
  if (bg_blur) d.push_back("BG_BLUR 1");
  if (bg_grain) d.push_back("BG_GRAIN 1");
  if (inset) d.push_back("INSET 1");
  if (shadow) d.push_back("SHADOW 1");
  if (cursor) d.push_back("CURSOR 1");
  if (caption) d.push_back("CAPTION 1");
  return d;
}

CompositeFeatures features_of(const Uniforms& u) {
  CompositeFeatures f;
  f.motion_blur = u.screen_samples > 1;
  f.hq = !f.motion_blur && u.downscale == 1;
  f.inset = u.inset_size > 0;
  f.shadow = u.shadow_intensity > 0;
  f.cursor = u.cursor_opacity > 0;
  f.caption = u.caption_opacity > 0;
  f.circle_corners = u.corner_exponent == 2;
  f.bg_grain = u.bg_grain > 0;
  // The frost of the inset band reads the background blurred.
  f.bg_blur = f.inset || u.bg_blur / (u.bg_scale > 0 ? u.bg_scale : 1) >= 0.6f;
  if (f.hq) {
    // Texels per output pixel of the one-sample screen, as the program
    // computes it: the same for every pixel of the frame.
    float inner = std::max(u.screen_now.z - u.inset_size * u.zoom_now, 1.0f);
    bool odd = (static_cast<unsigned>(u.content_turn + 0.5f) % 4) % 2 == 1;
    float texels = odd ? u.screen_texels.y * u.crop.w : u.screen_texels.x * u.crop.z;
    f.hq_magnify = texels / (2 * inner) <= 1;
  }
  return f;
}

std::uint64_t frame_key(const Uniforms& u, const Visuals& v, const CursorFx& fx, std::uint64_t inputs_generation) {
  std::vector<std::uint8_t> all;
  all.reserve(sizeof u + sizeof v + sizeof fx + 8);
  for (auto s : {bytes_of(u), bytes_of(v), bytes_of(fx), bytes_of(inputs_generation)}) all.insert(all.end(), s.begin(), s.end());
  return hash::fnv1a64(all);
}

Result<CompositePass> CompositePass::create(const gpu::Device& device) {
  CompositePass p;
  p.device_ = device;
  using namespace gpu::buffer_usage;
  PV_TRY_ASSIGN(p.uniforms_, device.create_buffer("uniforms", sizeof(Uniforms), kUniform | kCopyDst));
  PV_TRY_ASSIGN(p.visuals_, device.create_buffer("visuals", sizeof(Visuals), kUniform | kCopyDst));
  PV_TRY_ASSIGN(p.fx_, device.create_buffer("cursor fx", sizeof(CursorFx), kUniform | kCopyDst));
  gpu::SamplerDesc sd;
  sd.label = "linear";
  sd.mipmap = gpu::FilterMode::Linear;
  p.sampler_ = device.create_sampler(sd);
  PV_TRY_ASSIGN(p.placeholder_, gpu::create_target_texture(device, "placeholder", 1, 1, gpu::TextureFormat::Rgba8Unorm));
  return p;
}

Result<gpu::RenderPipeline> CompositePass::pipeline(const CompositeFeatures& f, gpu::TextureFormat target) {
  unsigned key = f.bits() | unsigned(target) << 16;
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::RenderPipelineDesc d;
  d.label = "composite";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = std::string(composite_blocks_source()) + composite_fragment_source();
  d.defines = f.defines();
  d.target = target;
  PV_TRY_ASSIGN(gpu::RenderPipeline p, device_.create_render_pipeline(d));
  pipelines_.emplace(key, p);
  return p;
}

Status CompositePass::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const Uniforms& u,
                           const Visuals& v, const CursorFx& fx, const CompositeInputs& inputs) {
  if (!target) return fail("drawing a frame without a target");
  PV_TRY_ASSIGN(gpu::RenderPipeline p, pipeline(features_of(u), target.format()));
  auto q = device_.queue();
  PV_TRY(q.write_buffer(fx_, 0, bytes_of(fx)));
  PV_TRY(q.write_buffer(visuals_, 0, bytes_of(v)));
  PV_TRY(q.write_buffer(uniforms_, 0, bytes_of(u)));
  auto or_blank = [&](const gpu::TextureView& view) { return view ? view : placeholder_.view; };
  namespace b = composite_binding;
  auto group = device_.create_bind_group(
      "composite", {{b::kUniforms, gpu::BufferBinding{uniforms_, 0, 0}},
                    {b::kScreen, or_blank(inputs.screen)},
                    {b::kBackground, or_blank(inputs.background)},
                    {b::kSampler, sampler_},
                    {b::kCursor, or_blank(inputs.cursor)},
                    {b::kCaption, or_blank(inputs.caption)},
                    {b::kVisuals, gpu::BufferBinding{visuals_, 0, 0}},
                    {b::kCursorFx, gpu::BufferBinding{fx_, 0, 0}}});
  gpu::ColorAttachment a;
  a.view = target;
  a.load = gpu::LoadOp::Load;
  auto pass = encoder.begin_render_pass("composite", a);
  pass.set_pipeline(p);
  pass.set_bind_group(group);
  pass.draw(3);
  return ok();
}

Result<MipGenerator> MipGenerator::create(const gpu::Device& device) {
  MipGenerator m;
  m.device_ = device;
  gpu::SamplerDesc sd;
  sd.label = "mip";
  sd.mag = gpu::FilterMode::Nearest;
  sd.min = gpu::FilterMode::Nearest;
  m.sampler_ = device.create_sampler(sd);
  return m;
}

Status MipGenerator::record(gpu::CommandEncoder& encoder, const gpu::MipTexture& texture) {
  if (texture.levels <= 1) return ok();
  auto format = texture.base.format;
  auto it = pipelines_.find(format);
  if (it == pipelines_.end()) {
    gpu::RenderPipelineDesc d;
    d.label = "mip";
    d.vertex_source = fullscreen_vertex_source();
    d.fragment_source = mip_fragment_source();
    d.target = format;
    PV_TRY_ASSIGN(gpu::RenderPipeline p, device_.create_render_pipeline(d));
    it = pipelines_.emplace(format, p).first;
  }
  for (std::uint32_t l = 1; l < texture.levels; ++l) {
    gpu::ColorAttachment a;
    a.view = texture.level_views[l];
    a.load = gpu::LoadOp::Load;
    auto pass = encoder.begin_render_pass("mip", a);
    pass.set_pipeline(it->second);
    pass.set_bind_group(device_.create_bind_group("mip", {{1, texture.level_views[l - 1]}, {2, sampler_}}));
    pass.draw(3);
  }
  return ok();
}

Status upload_screen_frame(const gpu::Device& device, MipGenerator& mips, gpu::MipTexture& screen,
                           const BgraFrame& frame) {
  if (frame.width == 0 || frame.height == 0) return fail("an empty screen frame", ErrorKind::InvalidData);
  std::uint64_t row = std::uint64_t(frame.width) * 4;
  if (frame.stride < row) {
    return fail(fmt::format("a screen frame of {} × {} with rows of {} bytes", frame.width, frame.height, frame.stride),
                ErrorKind::InvalidData);
  }
  std::uint64_t need = std::uint64_t(frame.stride) * (frame.height - 1) + row;
  if (frame.bytes.size() < need) {
    return fail(fmt::format("a screen frame of {} × {} holds {} bytes, {} needed", frame.width, frame.height,
                            frame.bytes.size(), need),
                ErrorKind::InvalidData);
  }
  if (!screen.base.texture || screen.base.width != frame.width || screen.base.height != frame.height) {
    PV_TRY_ASSIGN(screen, gpu::create_mip_texture(device, "screen", frame.width, frame.height,
                                                  gpu::TextureFormat::Bgra8UnormSrgb, 6));
  }
  gpu::TextureCopy dst;
  dst.texture = screen.base.texture;
  auto q = device.queue();
  PV_TRY(q.write_texture(dst, frame.bytes, frame.stride, frame.width, frame.height));
  auto enc = device.create_command_encoder("screen mips");
  PV_TRY(mips.record(enc, screen));
  return q.submit(enc);
}

}  // namespace palvoro::compositor
