#include "compositor/src/gpu/frame_upload.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/composite_shader.h"
#include "media/src/pixels.h"
#include "compositor/src/gpu/glsl_sources.h"

namespace palvoro::compositor {

std::optional<PixelFormat> pixel_format_from_code(std::string_view code) {
  if (code == "420f") return PixelFormat::Yuv420Full;
  if (code == "420v") return PixelFormat::Yuv420Video;
  if (code == "x420") return PixelFormat::Yuv420Video10;
  if (code == "xf20") return PixelFormat::Yuv420Full10;
  if (code == "BGRA") return PixelFormat::Bgra;
  return std::nullopt;
}

bool is_yuv(PixelFormat format) { return format != PixelFormat::Bgra; }

YuvParams YuvParams::of(const VideoFrame& frame) {
  YuvParams p;
  p.kr = frame.kr;
  p.kb = frame.kb;
  p.full_range = frame.format == PixelFormat::Yuv420Full || frame.format == PixelFormat::Yuv420Full10;
  p.ten_bit = frame.format == PixelFormat::Yuv420Video10 || frame.format == PixelFormat::Yuv420Full10;
  return p;
}

Yuv Yuv::from(const YuvParams& params, std::uint32_t width, std::uint32_t height) {
  Yuv y;
  y.kr = params.kr;
  y.kb = params.kb;
  if (params.ten_bit) {
    y.c_offset = 32768.0f / 65535.0f;
    if (!params.full_range) {
      y.y_offset = 4096.0f / 65535.0f;
      y.y_scale = 65535.0f / 56064.0f;
      y.c_scale = 65535.0f / 57344.0f;
    }
  } else {
    y.c_offset = 128.0f / 255.0f;
    if (!params.full_range) {
      y.y_offset = 16.0f / 255.0f;
      y.y_scale = 255.0f / 219.0f;
      y.c_scale = 255.0f / 224.0f;
    }
  }
  y.size = {float(width), float(height)};
  y.c_shift = {0.25f, 0.25f};
  const float w = float(std::max(width, 1u)), h = float(std::max(height, 1u));
  y.texel = {1.0f / w, 1.0f / h};
  // The chroma plane holds (width + 1) / 2 × (height + 1) / 2 texels.
  y.chroma_shift = {y.c_shift.x / float((std::max(width, 1u) + 1) / 2), y.c_shift.y / float((std::max(height, 1u) + 1) / 2)};
  // R = Y + 2 (1 − Kr) Cr, B = Y + 2 (1 − Kb) Cb, and G = (Y − Kr R − Kb B) / Kg
  // written out in Y, Cb and Cr.
  const float kg = 1.0f - params.kr - params.kb;
  y.r_cr = 2.0f * (1.0f - params.kr);
  y.b_cb = 2.0f * (1.0f - params.kb);
  y.g_cb = -params.kb * y.b_cb / kg;
  y.g_cr = -params.kr * y.r_cr / kg;
  return y;
}

TexelRect united(const TexelRect& a, const TexelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

TexelRect intersection(const TexelRect& a, const TexelRect& b) {
  const TexelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.empty() ? TexelRect{} : r;
}

TexelRect at_level(const TexelRect& r, std::uint32_t level, std::uint32_t width, std::uint32_t height) {
  if (r.empty()) return {};
  const std::uint64_t step = std::uint64_t(1) << level;
  auto down = [&](std::uint32_t v, std::uint32_t size) { return std::uint32_t(std::min<std::uint64_t>(v / step, size)); };
  auto up = [&](std::uint32_t v, std::uint32_t size) {
    return std::uint32_t(std::min<std::uint64_t>((v + step - 1) / step, size));
  };
  return {down(r.x0, width), down(r.y0, height), up(r.x1, width), up(r.y1, height)};
}

namespace {

// Bytes of each plane, after checking that the frame holds them.
Status check_planes(const VideoFrame& f, std::size_t& luma, std::size_t& chroma) {
  if (f.width == 0 || f.height == 0) return fail("an empty video frame", ErrorKind::InvalidData);
  std::size_t b = YuvParams::of(f).ten_bit ? 2 : 1;
  luma = std::size_t(f.width) * f.height * b;
  chroma = std::size_t((f.width + 1) / 2) * 2 * b * ((f.height + 1) / 2);
  if (f.data.size() < luma + chroma) {
    return fail(fmt::format("a video frame of {} × {} holds {} bytes, {} needed", f.width, f.height, f.data.size(),
                            luma + chroma),
                ErrorKind::InvalidData);
  }
  return ok();
}

const char* yuv_fragment_source() {
  return glsl::yuv;
}

}  // namespace

Result<std::vector<std::uint8_t>> frame_to_bgra(const VideoFrame& frame) {
  if (frame.format == PixelFormat::Bgra) {
    std::size_t need = std::size_t(frame.width) * frame.height * 4;
    if (frame.width == 0 || frame.height == 0 || frame.data.size() < need) {
      return fail(fmt::format("a video frame of {} × {} holds {} bytes, {} needed", frame.width, frame.height,
                              frame.data.size(), need),
                  ErrorKind::InvalidData);
    }
    return std::vector<std::uint8_t>(frame.data.begin(), frame.data.begin() + std::ptrdiff_t(need));
  }
  std::size_t luma = 0, chroma = 0;
  PV_TRY(check_planes(frame, luma, chroma));
  YuvParams p = YuvParams::of(frame);
  std::size_t b = p.ten_bit ? 2 : 1;
  return yuv::nv12_to_bgra(p.ten_bit ? yuv::SampleWidth::P010 : yuv::SampleWidth::Nv12, frame.data.first(luma),
                           frame.width * b, frame.data.subspan(luma, chroma), ((frame.width + 1) / 2) * 2 * b,
                           frame.width, frame.height, YuvMatrix{p.kr, p.kb, p.full_range});
}

Result<YuvConverter> YuvConverter::create(const gpu::Device& device) {
  YuvConverter c;
  c.device_ = device;
  gpu::RenderPipelineDesc d;
  d.label = "yuv";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = yuv_fragment_source();
  d.target = gpu::TextureFormat::Rgba8Unorm;
  PV_TRY_ASSIGN(c.plain_, device.create_render_pipeline(d));
  d.label = "yuv mix";
  d.blend = gpu::Blend::Constant;
  PV_TRY_ASSIGN(c.mix_, device.create_render_pipeline(d));
  gpu::SamplerDesc sd;
  sd.label = "yuv";
  c.sampler_ = device.create_sampler(sd);
  return c;
}

bool YuvConverter::Planes::idle() const {
  return luma.view.impl().use_count() == luma_refs && chroma.view.impl().use_count() == chroma_refs &&
         block.impl().use_count() == block_refs;
}

Result<YuvConverter::Planes*> YuvConverter::planes_for(std::uint32_t width, std::uint32_t height, bool ten_bit) {
  // A set is written at once and read when its encoder runs: it is taken
  // again only when no recorded command refers to it, and the one taken
  // longest ago first, so that a frame still being drawn from its set is
  // not waited for.
  constexpr std::size_t kKept = 3;
  Planes* oldest = nullptr;
  std::size_t alike = 0;
  for (Planes& p : planes_) {
    if (p.luma.width != width || p.luma.height != height || p.ten_bit != ten_bit) continue;
    ++alike;
    if (p.idle() && (!oldest || p.taken < oldest->taken)) oldest = &p;
  }
  if (oldest && alike >= kKept) {
    oldest->taken = ++taken_;
    return oldest;
  }
  using namespace gpu::texture_usage;
  Planes p;
  p.ten_bit = ten_bit;
  PV_TRY_ASSIGN(p.luma, gpu::create_texture(device_, "decoded plane", width, height,
                                            ten_bit ? gpu::TextureFormat::R16Unorm : gpu::TextureFormat::R8Unorm,
                                            kCopyDst | kTextureBinding));
  PV_TRY_ASSIGN(p.chroma, gpu::create_texture(device_, "decoded plane", (width + 1) / 2, (height + 1) / 2,
                                              ten_bit ? gpu::TextureFormat::Rg16Unorm : gpu::TextureFormat::Rg8Unorm,
                                              kCopyDst | kTextureBinding));
  PV_TRY_ASSIGN(p.block, device_.create_buffer("yuv uniforms", sizeof(Yuv),
                                               gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst));
  p.luma_refs = p.luma.view.impl().use_count();
  p.chroma_refs = p.chroma.view.impl().use_count();
  p.block_refs = p.block.impl().use_count();
  p.taken = ++taken_;
  // A few of each size are kept (the screen's and the camera's frames take
  // turns); past that the one taken longest ago goes.
  if (alike >= kKept) {
    spare_ = std::move(p);
    return &spare_;
  }
  if (planes_.size() >= 2 * kKept) {
    planes_.erase(std::min_element(planes_.begin(), planes_.end(),
                                   [](const Planes& a, const Planes& b) { return a.taken < b.taken; }));
  }
  planes_.push_back(std::move(p));
  return &planes_.back();
}

void YuvConverter::release_idle() {
  if (spare_.luma.texture && spare_.idle()) spare_ = {};
  std::erase_if(planes_, [](const Planes& p) { return p.idle(); });
}

Result<PartialConversion> YuvConverter::upload(const VideoFrame& frame, const YuvParams& params,
                                               const gpu::TextureView& target) {
  std::size_t luma = 0, chroma = 0;
  PV_TRY(check_planes(frame, luma, chroma));
  std::uint32_t b = params.ten_bit ? 2 : 1, cw = (frame.width + 1) / 2, ch = (frame.height + 1) / 2;
  PV_TRY_ASSIGN(Planes * planes, planes_for(frame.width, frame.height, params.ten_bit));
  const gpu::GpuTexture& y_plane = planes->luma;
  const gpu::GpuTexture& c_plane = planes->chroma;
  const gpu::Buffer& uniforms = planes->block;
  auto q = device_.queue();
  gpu::TextureCopy dst;
  dst.texture = y_plane.texture;
  PV_TRY(q.write_texture(dst, frame.data.first(luma), frame.width * b, frame.width, frame.height));
  dst.texture = c_plane.texture;
  PV_TRY(q.write_texture(dst, frame.data.subspan(luma, chroma), cw * 2 * b, cw, ch));
  Yuv block = Yuv::from(params, frame.width, frame.height);
  PV_TRY(q.write_buffer(uniforms, 0, {reinterpret_cast<const std::uint8_t*>(&block), sizeof block}));
  PartialConversion c;
  c.pipeline_ = plain_;
  c.group_ = device_.create_bind_group(
      "yuv", {{0, gpu::BufferBinding{uniforms, 0, 0}}, {1, y_plane.view}, {2, c_plane.view}, {3, sampler_}});
  c.target_ = target;
  c.width_ = frame.width;
  c.height_ = frame.height;
  return c;
}

Status YuvConverter::convert(gpu::CommandEncoder& encoder, const VideoFrame& frame, const YuvParams& params,
                             const gpu::TextureView& target, float mix) {
  PV_TRY_ASSIGN(PartialConversion c, upload(frame, params, target));
  return convert_whole(encoder, c, mix);
}

Status YuvConverter::convert_whole(gpu::CommandEncoder& encoder, PartialConversion& c, float mix) {
  if (mix < 0.999999999f) {
    // Blended over what the target holds.
    gpu::ColorAttachment a;
    a.view = c.target_;
    a.load = gpu::LoadOp::Load;
    auto pass = encoder.begin_render_pass("yuv", a);
    pass.set_pipeline(mix_);
    float m = std::max(mix, 0.0f);
    pass.set_blend_constant({m, m, m, m});
    pass.set_bind_group(c.group_);
    pass.draw(3);
    return ok();
  }
  return c.finish(encoder).map([](const Covered&) {});
}

Result<gpu::Buffer> srgb_decoded_values(const gpu::Device& device) {
  using namespace gpu::texture_usage;
  // The 256 values as texels of an sRGB texture, decoded by a pass into the
  // float bits of 64 × 4 integers, copied into the block the program reads.
  PV_TRY_ASSIGN(gpu::GpuTexture values, gpu::create_texture(device, "srgb values", 256, 1,
                                                            gpu::TextureFormat::Rgba8UnormSrgb,
                                                            kCopyDst | kTextureBinding));
  std::vector<std::uint8_t> bytes(256 * 4);
  for (std::size_t i = 0; i < 256; ++i) {
    bytes[4 * i] = bytes[4 * i + 1] = bytes[4 * i + 2] = std::uint8_t(i);
    bytes[4 * i + 3] = 255;
  }
  gpu::TextureCopy dst;
  dst.texture = values.texture;
  PV_TRY(device.queue().write_texture(dst, bytes, 256 * 4, 256, 1));
  PV_TRY_ASSIGN(gpu::GpuTexture bits,
                gpu::create_target_texture(device, "srgb decoded", 64, 1, gpu::TextureFormat::Rgba32Uint));
  gpu::RenderPipelineDesc d;
  d.label = "yuv decoded values";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = yuv_fragment_source();
  d.defines = {"DECODED_VALUES 1"};
  d.target = gpu::TextureFormat::Rgba32Uint;
  PV_TRY_ASSIGN(gpu::RenderPipeline pipe, device.create_render_pipeline(d));
  gpu::ColorAttachment a;
  a.view = bits.view;
  a.load = gpu::LoadOp::Clear;
  // Submitted at once, so that no dropped frame leaves the block unfilled.
  gpu::CommandEncoder encoder = device.create_command_encoder("yuv decoded values");
  {
    auto pass = encoder.begin_render_pass("yuv decoded values", a);
    pass.set_pipeline(pipe);
    pass.set_bind_group(device.create_bind_group("yuv decoded values", {{4, values.view}}));
    pass.draw(3);
  }
  PV_TRY_ASSIGN(gpu::Buffer block, device.create_buffer("srgb decoded", 64 * 16,
                                                         gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst));
  encoder.copy_texture_to_buffer(gpu::TextureCopy{bits.texture}, gpu::BufferCopy{block, 0, 64 * 16, 1}, 64, 1);
  PV_TRY(device.queue().submit(encoder));
  return block;
}

Result<gpu::Buffer> YuvConverter::decoded_values() {
  if (!decoded_) {
    PV_TRY_ASSIGN(decoded_, srgb_decoded_values(device_));
  }
  return decoded_;
}

Result<Covered> YuvConverter::cover_levels(gpu::CommandEncoder& encoder, PartialConversion& c,
                                           const gpu::MipTexture& texture, LevelSpan span, MipGenerator& mips) {
  if (texture.levels < 2 || texture.level_views.size() < texture.levels) {
    return fail("a mip texture without its second level");
  }
  if (span.first == 0 || span.first > span.last) return fail("the levels read start at the first level");
  span.last = std::min(span.last, texture.levels - 1);
  Covered covered;
  // Levels 1 to `kept` hold the picture before this one except in
  // `changed`: only that part of them is made.
  std::uint32_t kept = 0;
  TexelRect changed;
  if (c.level_ == 0) {
    kept = std::min(c.kept_top_, texture.levels - 1);
    changed = c.kept_changed_;
    c.kept_top_ = 0;
    const gpu::TextureView& into = texture.level_views[1];
    if (!halved_) {
      gpu::RenderPipelineDesc d;
      d.label = "yuv halved";
      d.vertex_source = fullscreen_vertex_source();
      d.fragment_source = yuv_fragment_source();
      d.defines = {"HALVED 1"};
      d.target = into.format();
      PV_TRY_ASSIGN(halved_, device_.create_render_pipeline(d));
    }
    const TexelRect part = at_level(changed, 1, into.width(), into.height());
    if (kept == 0 || !part.empty()) {
      gpu::ColorAttachment a;
      a.view = into;
      // In part, the rest of the level keeps the picture before.
      a.load = kept > 0 ? gpu::LoadOp::Load : gpu::LoadOp::Clear;
      a.clear = {0, 0, 0, 1};
      PV_TRY_ASSIGN(gpu::Buffer decoded, decoded_values());
      std::vector<gpu::BindGroupEntry> entries = c.group_.entries();
      entries.push_back({5, gpu::BufferBinding{decoded, 0, 0}});
      auto pass = encoder.begin_render_pass("yuv halved", a);
      pass.set_pipeline(halved_);
      pass.set_bind_group(device_.create_bind_group("yuv halved", std::move(entries)));
      if (kept > 0) pass.set_scissor_rect(part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
      pass.draw(3);
    }
    covered.written = kept > 0 ? std::optional<TexelRect>(changed) : std::nullopt;
    c.level_ = c.top_ = 1;
    covered.converted = true;
  }
  for (std::uint32_t l = c.top_ + 1; l <= span.last; ++l) {
    if (l <= kept) {
      const TexelRect part = at_level(changed, l, texture.level_views[l].width(), texture.level_views[l].height());
      if (!part.empty()) PV_TRY(mips.render_level_part(encoder, texture.level_views[l - 1], texture.level_views[l], part));
    } else {
      PV_TRY(mips.render_level(encoder, texture.level_views[l - 1], texture.level_views[l], true));
      covered.written = std::nullopt;
    }
    c.top_ = l;
  }
  return covered;
}

Status YuvConverter::reduce(gpu::CommandEncoder& encoder, const PartialConversion& c, const gpu::TextureView& into,
                            const std::array<float, 8>& from, const std::array<std::uint32_t, 4>& area,
                            float mix) {
  if (c.group_.entries().empty() || into.width() == 0 || into.height() == 0) return fail("reducing a picture without its planes");
  const bool blended = mix < 0.999999999f;
  gpu::RenderPipeline& pipeline = blended ? reduced_mix_ : reduced_;
  if (!pipeline) {
    gpu::RenderPipelineDesc d;
    d.label = blended ? "yuv reduced mix" : "yuv reduced";
    d.vertex_source = fullscreen_vertex_source();
    d.fragment_source = yuv_fragment_source();
    d.defines = {"REDUCED 1"};
    d.target = into.format();
    if (blended) d.blend = gpu::Blend::Constant;
    PV_TRY_ASSIGN(pipeline, device_.create_render_pipeline(d));
  }
  if (!reduce_block_) {
    PV_TRY_ASSIGN(reduce_block_, device_.create_buffer("yuv reduce", sizeof from,
                                                      gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst));
  }
  const std::uint32_t x0 = std::min(area[0], into.width()), y0 = std::min(area[1], into.height());
  const std::uint32_t x1 = std::clamp(area[2], x0, into.width()), y1 = std::clamp(area[3], y0, into.height());
  if (x1 == x0 || y1 == y0) return ok();
  PV_TRY(device_.queue().write_buffer(reduce_block_, 0, {reinterpret_cast<const std::uint8_t*>(from.data()), sizeof from}));
  std::vector<gpu::BindGroupEntry> entries = c.group_.entries();
  entries.push_back({6, gpu::BufferBinding{reduce_block_, 0, 0}});
  gpu::ColorAttachment a;
  a.view = into;
  // Only the area is read: the rest keeps what it holds.
  a.load = gpu::LoadOp::Load;
  auto pass = encoder.begin_render_pass("yuv reduced", a);
  pass.set_pipeline(pipeline);
  if (blended) {
    const float m = std::max(mix, 0.0f);
    pass.set_blend_constant({m, m, m, m});
  }
  pass.set_bind_group(device_.create_bind_group("yuv reduced", std::move(entries)));
  pass.set_scissor_rect(x0, y0, x1 - x0, y1 - y0);
  pass.draw(3);
  return ok();
}

void PartialConversion::follow(const PartialConversion& before, const TexelRect& changed) {
  kept_top_ = 0;
  if (before.target_.texture().impl() != target_.texture().impl() || before.width_ != width_ ||
      before.height_ != height_ || !done_.empty()) {
    return;
  }
  // The part of the first level converted, where it changed (and where the
  // picture before had not brought it up to date yet).
  done_ = before.done_;
  stale_ = intersection(united(before.stale_, changed), done_);
  if (before.level_ == 1) {
    kept_top_ = before.top_;
    kept_changed_ = changed;
  } else if (before.kept_top_ > 0) {
    // The picture before made no levels of its own: they still hold the
    // one before it.
    kept_top_ = before.kept_top_;
    kept_changed_ = united(before.kept_changed_, changed);
  }
}

void PartialConversion::record(gpu::CommandEncoder& encoder, const TexelRect& part, bool whole) {
  gpu::ColorAttachment a;
  a.view = target_;
  // The whole picture overwrites every texel; a part keeps the rest.
  a.load = whole ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
  a.clear = {0, 0, 0, 1};
  auto pass = encoder.begin_render_pass("yuv", a);
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(group_);
  if (!whole) pass.set_scissor_rect(part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
  pass.draw(3);
}

Result<Covered> PartialConversion::cover(gpu::CommandEncoder& encoder, TexelRect need) {
  Covered covered;
  if (!stale_.empty()) {
    record(encoder, stale_, false);
    covered = {true, stale_};
    stale_ = {};
  }
  need.x1 = std::min(need.x1, width_);
  need.y1 = std::min(need.y1, height_);
  if (need.empty() || done_.holds(need)) return covered;
  covered = {true, std::nullopt};
  if (done_.empty()) {
    done_ = need;
    record(encoder, need, need == TexelRect{0, 0, width_, height_});
    return covered;
  }
  // A picture read beyond its first part is read by a framing that moves
  // (a zoom or a pan), whose next frames would each convert another band
  // and make again all that was kept from the screen: the rest of it is
  // converted now, as bands above and below the part done, then left and
  // right of it.
  const TexelRect all{0, 0, width_, height_};
  for (const TexelRect& band : {TexelRect{all.x0, all.y0, all.x1, done_.y0}, TexelRect{all.x0, done_.y1, all.x1, all.y1},
                                TexelRect{all.x0, done_.y0, done_.x0, done_.y1},
                                TexelRect{done_.x1, done_.y0, all.x1, done_.y1}}) {
    if (!band.empty()) record(encoder, band, false);
  }
  done_ = all;
  return covered;
}

namespace {

// The texels of a width × height picture between uv (u0, v0) and (u1, v1)
// (either way round) and `margin` texels beyond; nothing for an empty or
// unknown span.
std::optional<TexelRect> texels_around(float u0, float u1, float v0, float v1, std::uint32_t width,
                                       std::uint32_t height, float margin) {
  if (!(std::isfinite(u0) && std::isfinite(u1) && std::isfinite(v0) && std::isfinite(v1))) return std::nullopt;
  auto edge = [](float at, float texels, float by) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(at * texels + by), 0.0f, texels));
  };
  const float w = float(width), h = float(height);
  TexelRect t{edge(std::min(u0, u1), w, -margin), edge(std::min(v0, v1), h, -margin),
              edge(std::max(u0, u1), w, margin + 1), edge(std::max(v0, v1), h, margin + 1)};
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

std::optional<TexelRect> screen_texels_read(const Uniforms& u, const Visuals& v, const CursorFx& fx,
                                            std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  if (std::abs(u.screen_angle) > 1e-6f || std::abs(u.screen_angle_prev) > 1e-6f) return std::nullopt;
  const CompositeFeatures f = features_of(u, fx);
  if (f.ripple || f.pointer_effect != 0 || reads_screen_levels(u)) return std::nullopt;
  // Where an output point reads the screen (`screen_uv`) moves monotonically
  // along the shutter (a ratio of two functions linear in it), so the
  // output's corners at both ends of the shutter bound every read.
  float lo_x = 1, lo_y = 1, hi_x = 0, hi_y = 0;
  for (int end = 0; end < 2; ++end) {
    const Vec4& r = end == 0 ? u.screen_now : u.screen_prev;
    const float zoom = end == 0 ? u.zoom_now : u.zoom_prev;
    const float inset = u.inset_size * zoom;
    const float inner_x = std::max(r.z - inset, 1.0f), inner_y = std::max(r.w - inset, 1.0f);
    const float cx = r.x + v.inset_origin.x * inset, cy = r.y + v.inset_origin.y * inset;
    for (float px : {0.0f, u.output_size.x}) {
      for (float py : {0.0f, u.output_size.y}) {
        const float qx = std::clamp((px - cx) / (2 * inner_x) + 0.5f, 0.0f, 1.0f);
        const float qy = std::clamp((py - cy) / (2 * inner_y) + 0.5f, 0.0f, 1.0f);
        lo_x = std::min(lo_x, qx), hi_x = std::max(hi_x, qx);
        lo_y = std::min(lo_y, qy), hi_y = std::max(hi_y, qy);
      }
    }
  }
  if (!(lo_x <= hi_x && lo_y <= hi_y)) return std::nullopt;
  // The box turned as the content is (`to_stored`), then cropped.
  const unsigned turns = static_cast<unsigned>(u.content_turn + 0.5f) % 4;
  float sx0 = lo_x, sx1 = hi_x, sy0 = lo_y, sy1 = hi_y;
  if (turns == 1) sx0 = lo_y, sx1 = hi_y, sy0 = 1 - hi_x, sy1 = 1 - lo_x;
  else if (turns == 2) sx0 = 1 - hi_x, sx1 = 1 - lo_x, sy0 = 1 - hi_y, sy1 = 1 - lo_y;
  else if (turns == 3) sx0 = 1 - hi_y, sx1 = 1 - lo_y, sy0 = lo_x, sy1 = hi_x;
  const float ux0 = u.crop.x + sx0 * u.crop.z, ux1 = u.crop.x + sx1 * u.crop.z;
  const float uy0 = u.crop.y + sy0 * u.crop.w, uy1 = u.crop.y + sy1 * u.crop.w;
  // The filters reach a few texels past the point they are centred on (the
  // magnified screen's 4 × 4 and its neighbours, the windowed filter at the
  // first level); the margin holds them with room to spare.
  return texels_around(ux0, ux1, uy0, uy1, width, height, 8);
}

std::optional<LevelSpan> screen_levels_read(const Uniforms& u, const CursorFx& fx, std::uint32_t levels) {
  if (levels < 2 || !reads_screen_levels(u)) return std::nullopt;
  const CompositeFeatures f = features_of(u, fx);
  if (f.motion_blur || f.ripple || f.turned || f.pointer_effect != 0) return std::nullopt;
  // Texels per output pixel and the level of detail, as the program works
  // them out (`screen_uv`, `trilinear`, the windowed filter), clamped to
  // the texture's levels.
  const bool odd = (static_cast<unsigned>(u.content_turn + 0.5f) % 4) % 2 == 1;
  const float texels = odd ? u.screen_texels.y * u.crop.w : u.screen_texels.x * u.crop.z;
  const float r = texels / (2 * std::max(u.screen_now.z - u.inset_size * u.zoom_now, 1.0f));
  const float top = std::min(float(levels - 1), std::max(u.screen_levels - 1, 0.0f));
  const float lod = std::log2(std::max(r, 0.001f));
  // A level computed a hair either side of a whole number on the GPU reads
  // the level below or above.
  constexpr float kMargin = 1e-3f;
  LevelSpan s;
  s.first = static_cast<std::uint32_t>(std::clamp(std::floor(lod - kMargin), 0.0f, top));
  const float high = std::clamp(std::floor(lod + kMargin), 0.0f, top);
  // The trilinear taps also read the level above the one they start from.
  s.last = static_cast<std::uint32_t>(f.hq ? high : std::min(high + 1, top));
  if (s.first == 0) return std::nullopt;
  return s;
}

std::optional<TexelRect> camera_texels_read(const Uniforms& u, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  if (u.cam_bg_mode == 1 && u.cam_has_matte > 0.5f) return std::nullopt;
  // Every read is a bilinear tap inside the crop (`camera_over`).
  return texels_around(u.crop_origin.x, u.crop_origin.x + u.crop_size.x, u.crop_origin.y,
                       u.crop_origin.y + u.crop_size.y, width, height, 2);
}

}  // namespace palvoro::compositor
