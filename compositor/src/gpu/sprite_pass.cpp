#include "compositor/src/gpu/sprite_pass.h"
#include "compositor/src/gpu/overlay_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "compositor/src/gpu/glsl_sources.h"
#include "base/src/log_print.h"

namespace palvoro::overlays {
UploadCut upload_cut(const std::string& label, std::uint32_t width, std::uint32_t height, std::uint32_t limit) {
  limit = std::max(limit, 1u);
  UploadCut c{std::min(width, limit), std::min(height, limit), {}};
  if (c.width != width || c.height != height) {
    c.warning = fmt::format("compositor: warning: {} is {}×{} px, cut to {}×{}\n", label, width, height, c.width,
                            c.height);
  }
  return c;
}

Result<gpu::GpuTexture> upload_rgba_texture(const gpu::Device& device, const std::string& label,
                                            std::span<const std::uint8_t> rgba, std::uint32_t width,
                                            std::uint32_t height) {
  if (width == 0 || height == 0) return fail(fmt::format("{} is an empty image", label), ErrorKind::InvalidData);
  if (rgba.size() < std::size_t(width) * height * 4) {
    return fail(fmt::format("{} of {}×{} px holds {} bytes", label, width, height, rgba.size()), ErrorKind::InvalidData);
  }
  const UploadCut cut = upload_cut(label, width, height, device.max_texture_side());
  if (!cut.warning.empty()) palvoro::log::print("%s", cut.warning.c_str());
  PV_TRY_ASSIGN(gpu::GpuTexture t,
                gpu::create_texture(device, label, cut.width, cut.height, gpu::TextureFormat::Rgba8UnormSrgb,
                                    gpu::texture_usage::kTextureBinding | gpu::texture_usage::kCopyDst));
  gpu::TextureCopy dst;
  dst.texture = t.texture;
  // The rows keep their full length in the source; only their first pixels are read.
  PV_TRY(device.queue().write_texture(dst, rgba.first(std::size_t(width) * 4 * (cut.height - 1) + cut.width * 4),
                                      width * 4, cut.width, cut.height));
  return t;
}

SpriteUniforms shortcut_sprite(const Style& style, bool caption_lines, const KeycapImage& image, double W, double H,
                               double scale, double offset_ref, double opacity) {
  const ShortcutStyle& s = style.overlays.shortcuts;
  const double m = s.margin;
  const ShortcutPosition p = s.position;
  const bool top = p == ShortcutPosition::TopCenter || p == ShortcutPosition::TopLeft || p == ShortcutPosition::TopRight;
  const bool left = p == ShortcutPosition::BottomLeft || p == ShortcutPosition::TopLeft;
  const bool right = p == ShortcutPosition::BottomRight || p == ShortcutPosition::TopRight;
  double mv = m;
  const CaptionStyle& cap = style.captions;
  if (cap.enabled && caption_lines) {
    const double cy = cap.position01 ? double((*cap.position01)[1]) : (cap.position == CaptionPosition::Top ? 0.0 : 1.0);
    if ((top && cy < 0.34) || (!top && cy > 0.66)) mv = std::max(m, double(cap.margin) + 0.14);
  }
  const double bw = image.plate_width, bh = image.plate_height;
  double x = left ? m * H : right ? W - m * H - bw : (W - bw) / 2;
  double y = top ? mv * H : H - mv * H - bh;
  y += offset_ref * std::min(W, H) / 1080.0;
  x = std::round(x);
  y = std::round(y);
  const double cx = x + bw / 2, cy = y + bh / 2;
  SpriteUniforms u{};
  u.rect[0] = float(cx - scale * (image.margin + bw / 2));
  u.rect[1] = float(cy - scale * (image.margin + bh / 2));
  u.rect[2] = float(scale * image.width);
  u.rect[3] = float(scale * image.height);
  u.output_size[0] = float(W);
  u.output_size[1] = float(H);
  u.opacity = float(std::clamp(opacity, 0.0, 1.0));
  return u;
}

Result<SpritePass> SpritePass::create(const gpu::Device& device) {
  SpritePass p;
  p.device_ = device;
  gpu::RenderPipelineDesc d;
  d.label = "overlay sprite";
  d.vertex_source = compositor::glsl::sprite_vert;
  d.fragment_source = compositor::glsl::sprite;
  d.target = gpu::TextureFormat::Bgra8UnormSrgb;
  d.blend = gpu::Blend::PremultipliedOver;
  d.texture_samplers = {{13, 14}};
  PV_TRY_ASSIGN(p.pipeline_, device.create_render_pipeline(d));
  d.label = "overlay sprite multiply";
  d.blend = gpu::Blend::Multiply;
  PV_TRY_ASSIGN(p.multiply_, device.create_render_pipeline(d));
  d.label = "overlay sprite screen";
  d.blend = gpu::Blend::Screen;
  PV_TRY_ASSIGN(p.screen_, device.create_render_pipeline(d));
  p.sampler_ = linear_sampler(device);
  return p;
}

Status SpritePass::draw(gpu::CommandEncoder& encoder, const char* label, const gpu::TextureView& target,
                        const gpu::TextureView& texture, const SpriteUniforms& u, SpriteBlend blend, bool clear) {
  PV_TRY_ASSIGN(gpu::Buffer buffer, device_.create_buffer("overlay card", sizeof u,
                                                          gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst));
  PV_TRY(device_.queue().write_buffer(buffer, 0, {reinterpret_cast<const std::uint8_t*>(&u), sizeof u}));
  gpu::ColorAttachment a;
  a.view = target;
  a.load = clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
  auto pass = encoder.begin_render_pass(label, a);
  pass.set_pipeline(blend == SpriteBlend::Multiply ? multiply_ : blend == SpriteBlend::Screen ? screen_ : pipeline_);
  pass.set_bind_group(device_.create_bind_group(label, {{13, texture}, {14, sampler_}, {15, gpu::BufferBinding{buffer}}}));
  pass.draw(6);
  return ok();
}

}  // namespace palvoro::overlays
