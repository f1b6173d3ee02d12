/*
 * Turns a screen frame and its masks into a masked copy of that screen with its own mips. The mask
 * list is combined and capped, planned on the CPU into pyramid levels and blur settings, then
 * recorded in a fixed order: downsample, horizontal and vertical blur, masks, mips. Later passes
 * read what earlier ones wrote. Textures are kept between calls, along with a key of what the
 * masked screen was made from, so a stamped frame that has not changed records nothing.
 */
#include "compositor/src/gpu/content_layers.h"
#include "compositor/src/gpu/overlay_passes.h"
#include "compositor/src/gpu/shader_snippets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "compositor/src/gpu/glsl_sources.h"

namespace palvoro::overlays {
namespace {

// The span points into v, so v must outlive its use, and T must be a plain struct whose bytes
// match the shader's layout.
template <class T>
std::span<const std::uint8_t> bytes_of(const T& v) {
  return {reinterpret_cast<const std::uint8_t*>(&v), sizeof v};
}

}  // namespace

// One plan serves all the masks: the strongest blur and the largest pixel cell set it. Level i of
// the pyramid is 1/2^(i+1) of the screen's size, as level 0 is already halved.
ContentPlan plan_content(std::span<const MaskFrameItem> items, double s, std::uint32_t W, std::uint32_t H) {
  ContentPlan p;
  for (const MaskFrameItem& m : items) {
    if (m.kind == MaskKind::Blur) p.blur_radius = std::max(p.blur_radius, 0.5 * m.amount * s);
    if (m.kind == MaskKind::Pixelate) p.pixel_cell = std::max(p.pixel_cell, m.amount * s);
  }
  p.pyramid = p.blur_radius > 0 || p.pixel_cell > 0;
  if (!p.pyramid) return p;
  W = std::max(W, 1u);
  H = std::max(H, 1u);
  p.pyramid_width = std::max(W / 2, 1u);
  p.pyramid_height = std::max(H / 2, 1u);
  // bit_width counts the full chain down to one texel: a 1920 × 1080 screen has a 960 × 540
  // pyramid, and bit_width(960) is 10, also the cap.
  p.pyramid_levels = std::min<std::uint32_t>(std::bit_width(std::max(p.pyramid_width, p.pyramid_height)), 10);
  const double V = p.blur_radius;
  if (V > 0) {
    // Goes a level deeper while half the current level's radius is still 2 texels or more, so
    // strong blurs need few taps. V = 20 gives 5, then 2.5, then 1.25, which stops at level 2,
    // where a texel is 8 px and the radius 2.5 texels.
    std::uint32_t b = 0;
    while (V / std::ldexp(1.0, int(b) + 2) >= 2 && b + 1 < p.pyramid_levels) ++b;
    p.blur_level = b;
  }
  // The first level whose texel, 2^(level + 1) px wide, is no narrower than the cell: 24 px gives
  // log2 4.58, less 1 and rounded up 4, with texels of 32 px.
  if (p.pixel_cell > 0) p.pixel_level = std::uint32_t(std::max(std::ceil(std::log2(p.pixel_cell) - 1), 0.0));
  // Each level is made from the one before, so all down to the deeper of the two are filled; the +
  // 1 turns an index into a count.
  p.levels_to_fill = std::min(p.pyramid_levels, std::max(p.blur_level, p.pixel_level) + 1);
  if (V > 0) {
    p.blur_width = std::max(p.pyramid_width >> p.blur_level, 1u);
    p.blur_height = std::max(p.pyramid_height >> p.blur_level, 1u);
    const double b = V / std::ldexp(1.0, int(p.blur_level) + 1);
    // The floor keeps sigma at 0.5 or more, so the root never sees a negative number. For b = 2.5,
    // sigma is about 2.37 and the radius ceil(7.1) = 8; the cap of 32 matters only when the
    // pyramid runs out of levels.
    const double sigma = std::sqrt(std::max(b * b - 0.64, 0.25));
    const float radius = float(std::min(std::ceil(3 * sigma), 32.0));
    p.blur_h = {{1.0f / float(p.blur_width), 0}, float(sigma), radius};
    p.blur_v = {{0, 1.0f / float(p.blur_height)}, float(sigma), radius};
  }
  return p;
}

std::vector<MaskFrameItem> combine_masks(std::vector<MaskFrameItem> masks, std::span<const MaskFrameItem> extra) {
  std::vector<MaskFrameItem> out = masks::limit(std::move(masks));
  // Unsigned, so it relies on masks::limit returning at most kMaxMaskItems. With 120 masks of 128,
  // only the first 8 extras get in.
  const std::size_t room = kMaxMaskItems - out.size();
  out.insert(out.end(), extra.begin(), extra.begin() + std::ptrdiff_t(std::min(room, extra.size())));
  return out;
}

std::vector<MaskFrameItem> frame_masks(const Scene& scene, double t, std::span<const MaskFrameItem> extra) {
  if (scene.masks.empty() && extra.empty()) return {};
  return combine_masks(masks::visible_at(scene.masks, scene.style.overlays.masks, t, &scene.held), extra);
}

double content_scale(const Scene& scene, double t, double tex_w, double tex_h, double out_w, double out_h,
                     double shown) {
  const Rect01 crop = scene.crop_at(t).clamped();
  const bool turned = scene.orientation_at(t).quarters % 2 != 0;
  // A quarter turn puts the picture's width along the measured side. An uncropped texture 2160 px
  // tall, shown 1080 px tall in a 1920 × 1080 output, gives 2160 × 1 / 1080 = 2.
  const double extent = turned ? tex_w * crop.width : tex_h * crop.height;
  return extent * (std::min(out_w, out_h) / 1080.0) / std::max(shown, 1.0);
}

Result<OverlayRenderer> OverlayRenderer::create(const gpu::Device& device) {
  OverlayRenderer r;
  static const std::string masks_source = std::string(compositor::bspline_source()) + compositor::glsl::content_masks;
  r.device_ = device;
  auto pipeline = [&](const char* label, const char* fragment, gpu::TextureFormat target,
                      std::vector<gpu::TextureSampler> samplers) {
    gpu::RenderPipelineDesc d;
    d.label = label;
    d.vertex_source = kFullscreenVertex;
    d.fragment_source = fragment;
    d.target = target;
    d.texture_samplers = std::move(samplers);
    return device.create_render_pipeline(d);
  };
  // The pairs are texture and sampler bindings and must match the bind groups made in
  // content_layers, as each target format must match the textures drawn into.
  PV_TRY_ASSIGN(r.downsample_, pipeline("overlay downsample", compositor::glsl::content_downsample, gpu::TextureFormat::Rgba16Float, {{0, 1}}));
  PV_TRY_ASSIGN(r.blur_, pipeline("overlay blur", compositor::glsl::content_blur, gpu::TextureFormat::Rgba16Float, {{2, 3}}));
  PV_TRY_ASSIGN(r.masks_,
                pipeline("overlay masks", masks_source.c_str(), gpu::TextureFormat::Rgba8UnormSrgb, {{5, 8}, {6, 8}, {7, 8}}));
  r.sampler_ = linear_sampler(device);
  const std::uint32_t uniform = gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst;
  PV_TRY_ASSIGN(r.blur_h_, device.create_buffer("overlay blur h", sizeof(BlurUniforms), uniform));
  PV_TRY_ASSIGN(r.blur_v_, device.create_buffer("overlay blur v", sizeof(BlurUniforms), uniform));
  PV_TRY_ASSIGN(r.mask_buffer_, device.create_buffer("overlay masks", sizeof(MaskUniforms), uniform));
  // Bound in place of the blurred texture or the pyramid when a frame has none, since the mask
  // pass binds a view for both.
  PV_TRY_ASSIGN(r.placeholder_, gpu::create_texture(device, "overlay placeholder", 1, 1, gpu::TextureFormat::Rgba16Float,
                                                    gpu::texture_usage::kTextureBinding));
  PV_TRY_ASSIGN(r.mips_, compositor::MipGenerator::create(device));
  return r;
}

Status OverlayRenderer::run_pass(gpu::CommandEncoder& encoder, const char* label, const gpu::TextureView& target,
                                 const gpu::RenderPipeline& pipeline, gpu::BindGroup group,
                                 std::optional<std::array<std::uint32_t, 4>> area) {
  gpu::ColorAttachment a;
  a.view = target;
  // Loading keeps the pixels outside the scissor; a clear would wipe the whole target, as the
  // scissor does not limit it.
  a.load = area ? gpu::LoadOp::Load : gpu::LoadOp::Clear;
  a.clear = {0, 0, 0, 1};
  auto pass = encoder.begin_render_pass(label, a);
  if (area) pass.set_scissor_rect((*area)[0], (*area)[1], (*area)[2], (*area)[3]);
  pass.set_pipeline(pipeline);
  pass.set_bind_group(group);
  pass.draw(3);
  passes_.emplace_back(label);
  return ok();
}

Result<std::optional<gpu::MipTexture>> OverlayRenderer::content_layers(gpu::CommandEncoder& encoder,
                                                                       std::span<const MaskFrameItem> items,
                                                                       const MaskStyle& style, double scale,
                                                                       const gpu::MipTexture& screen,
                                                                       std::uint64_t screen_stamp) {
  passes_.clear();
  // Reset before any return, so that after a reused screen forget_unsubmitted cannot drop the key
  // of one an earlier call drew.
  masked_fresh_ = false;
  if (items.empty() || !screen.base.texture) return std::optional<gpu::MipTexture>{};
  const std::uint32_t W = std::max(screen.base.width, 1u), H = std::max(screen.base.height, 1u);
  const std::uint32_t M = std::max(screen.levels, 1u);
  // The items are copied because the key outlives the caller's span. The screen is compared by
  // address, which says nothing of its contents; the stamp covers those.
  MaskedFrom from{std::vector<MaskFrameItem>(items.begin(), items.end()), style, scale,
                  screen.base.texture.impl().get(), W, H, M, screen_stamp};
  if (screen_stamp != 0 && masked_ && masked_for_ == from) return std::optional<gpu::MipTexture>{*masked_};
  // Dropped before anything is recorded: if a step below fails, a later call must not match a
  // half-made screen.
  masked_for_.reset();
  const ContentPlan plan = plan_content(items, scale, W, H);
  auto q = device_.queue();

  // Without a highlight (which dims the whole frame) only the pixels near
  // the masks change: the screen is copied and the pass covers their bounds.
  std::optional<std::array<std::uint32_t, 4>> area;
  if (std::none_of(items.begin(), items.end(), [](const MaskFrameItem& m) { return m.kind == MaskKind::Highlight; })) {
    double x0 = W, y0 = H, x1 = 0, y1 = 0;
    for (const MaskFrameItem& m : items) {
      x0 = std::min(x0, m.rect[0] * W);
      y0 = std::min(y0, m.rect[1] * H);
      x1 = std::max(x1, (m.rect[0] + m.rect[2]) * W);
      y1 = std::max(y1, (m.rect[1] + m.rect[3]) * H);
    }
    const double grow = double(masks::encode(items, style, scale, W, H).aa) + 2;  // the anti-aliased edge
    // Clamped while still a double, as converting a negative value to unsigned is undefined. With
    // W = 1920, a mask from 480 to 1440 and grow = 3, the area runs from 477 to 1443.
    const auto cx0 = std::uint32_t(std::clamp(std::floor(x0 - grow), 0.0, double(W)));
    const auto cy0 = std::uint32_t(std::clamp(std::floor(y0 - grow), 0.0, double(H)));
    const auto cx1 = std::uint32_t(std::clamp(std::ceil(x1 + grow), 0.0, double(W)));
    const auto cy1 = std::uint32_t(std::clamp(std::ceil(y1 + grow), 0.0, double(H)));
    area = std::array<std::uint32_t, 4>{cx0, cy0, cx1 > cx0 ? cx1 - cx0 : 0, cy1 > cy0 ? cy1 - cy0 : 0};
  }
  // The part of pyramid level i (W/2^(i+1) wide) the masks read: their bounds
  // grown by the blur's reach at the deepest level filled, plus the filters'.
  const double reach = (plan.blur_h.radius + 8) * double(1u << std::min(plan.levels_to_fill, 20u));
  auto level_area = [&](std::uint32_t i, std::uint32_t lw, std::uint32_t lh)
      -> std::optional<std::array<std::uint32_t, 4>> {
    if (!area) return std::nullopt;
    const double f = double(1u << std::min(i + 1, 20u));
    const auto [ax, ay, aw, ah] = *area;
    // Screen pixels over the level's texel size, rounded outward with 2 texels to spare: an edge
    // at 477 with a reach of 128 gives 349 / 2 = 174.5 at level 0, so x0 is 172.
    const auto x0 = std::uint32_t(std::clamp(std::floor((ax - reach) / f) - 2, 0.0, double(lw)));
    const auto y0 = std::uint32_t(std::clamp(std::floor((ay - reach) / f) - 2, 0.0, double(lh)));
    const auto x1 = std::uint32_t(std::clamp(std::ceil((ax + aw + reach) / f) + 2, 0.0, double(lw)));
    const auto y1 = std::uint32_t(std::clamp(std::ceil((ay + ah + reach) / f) + 2, 0.0, double(lh)));
    return std::array<std::uint32_t, 4>{x0, y0, x1 - x0, y1 - y0};
  };
  if (plan.pyramid) {
    if (!pyramid_ || pyramid_->base.width != plan.pyramid_width || pyramid_->base.height != plan.pyramid_height) {
      PV_TRY_ASSIGN(gpu::MipTexture t, gpu::create_mip_texture(device_, "overlay pyramid", plan.pyramid_width,
                                                               plan.pyramid_height, gpu::TextureFormat::Rgba16Float,
                                                               10));
      pyramid_ = std::move(t);
    }
    // Fine to coarse, as each level samples the one before. Deeper levels, and texels outside a
    // given area, keep what earlier frames left.
    for (std::uint32_t i = 0; i < plan.levels_to_fill; ++i) {
      const gpu::TextureView& src = i == 0 ? screen.level_views[0] : pyramid_->level_views[i - 1];
      PV_TRY(run_pass(encoder, "overlay downsample", pyramid_->level_views[i], downsample_,
                      device_.create_bind_group("overlay downsample", {{0, src}, {1, sampler_}}),
                      level_area(i, std::max(plan.pyramid_width >> i, 1u), std::max(plan.pyramid_height >> i, 1u))));
    }
  }
  const bool blur = plan.blur_radius > 0;
  if (blur) {
    auto fits = [&](const std::optional<gpu::GpuTexture>& t) {
      return t && t->width == plan.blur_width && t->height == plan.blur_height &&
             t->format == gpu::TextureFormat::Rgba16Float;
    };
    for (auto* t : {&blur_a_, &blur_b_}) {
      if (fits(*t)) continue;
      PV_TRY_ASSIGN(gpu::GpuTexture made, gpu::create_target_texture(device_, "overlay blur", plan.blur_width,
                                                                     plan.blur_height, gpu::TextureFormat::Rgba16Float));
      *t = std::move(made);
    }
    // Both writes come before either pass is recorded, so the two directions need a buffer each;
    // in a shared one the second would replace the first.
    PV_TRY(q.write_buffer(blur_h_, 0, bytes_of(plan.blur_h)));
    PV_TRY(q.write_buffer(blur_v_, 0, bytes_of(plan.blur_v)));
    PV_TRY(run_pass(encoder, "overlay blur", blur_a_->view, blur_,
                    device_.create_bind_group("overlay blur", {{2, pyramid_->level_views[plan.blur_level]},
                                                               {3, sampler_},
                                                               {4, gpu::BufferBinding{blur_h_}}}),
                    level_area(plan.blur_level, plan.blur_width, plan.blur_height)));
    // The shared area is grown by more than the radius, so the rows these taps need around the
    // masks were drawn by the horizontal pass.
    PV_TRY(run_pass(encoder, "overlay blur", blur_b_->view, blur_,
                    device_.create_bind_group("overlay blur",
                                              {{2, blur_a_->view}, {3, sampler_}, {4, gpu::BufferBinding{blur_v_}}}),
                    level_area(plan.blur_level, plan.blur_width, plan.blur_height)));
  }
  const MaskUniforms mu = masks::encode(items, style, scale, W, H);
  PV_TRY(q.write_buffer(mask_buffer_, 0, bytes_of(mu)));

  if (!masked_ || masked_->base.width != W || masked_->base.height != H || masked_->levels != M) {
    PV_TRY_ASSIGN(gpu::MipTexture t,
                  gpu::create_mip_texture(device_, "masked screen", W, H, gpu::TextureFormat::Rgba8UnormSrgb, M));
    masked_ = std::move(t);
  }
  // Must precede the mask pass, which loads the target and draws only inside the area.
  if (area) {
    // Every level of the screen is copied (its mips are made already); only
    // the tiles under the masks are halved again below.
    for (std::uint32_t l = 0; l < M; ++l) {
      gpu::TextureCopy from, to;
      from.texture = screen.base.texture;
      to.texture = masked_->base.texture;
      from.level = to.level = l;
      encoder.copy_texture_to_texture(from, to, std::max(W >> l, 1u), std::max(H >> l, 1u));
    }
  }
  const gpu::TextureView blurred = blur ? blur_b_->view : placeholder_.view;
  const gpu::TextureView pyramid = plan.pyramid ? pyramid_->base.view : placeholder_.view;
  // Samples the unmasked screen, not the copy, since a texture cannot be read while it is drawn
  // to.
  PV_TRY(run_pass(encoder, "overlay masks", masked_->level_views[0], masks_,
                  device_.create_bind_group("overlay masks", {{5, screen.base.view},
                                                              {6, blurred},
                                                              {7, pyramid},
                                                              {8, sampler_},
                                                              {9, gpu::BufferBinding{mask_buffer_}}}),
                  area));
  if (area && screen.levels >= M) {
    // Halve only the masked area at each level, grown by a texel for the
    // filter's reach.
    const auto [ax, ay, aw, ah] = *area;
    for (std::uint32_t l = 1; l < M; ++l) {
      const std::uint32_t lw = std::max(W >> l, 1u), lh = std::max(H >> l, 1u);
      // Tested before subtracting, as an unsigned 0 - 1 would wrap. With ax = 477 and aw = 966,
      // level 1 runs from 238 - 1 = 237 to 721 + 2 = 723.
      const std::uint32_t x0 = std::min((ax >> l) > 0 ? (ax >> l) - 1 : 0u, lw);
      const std::uint32_t y0 = std::min((ay >> l) > 0 ? (ay >> l) - 1 : 0u, lh);
      const std::uint32_t x1 = std::min(((ax + aw) >> l) + 2, lw), y1 = std::min(((ay + ah) >> l) + 2, lh);
      if (x1 <= x0 || y1 <= y0) continue;
      PV_TRY_ASSIGN(gpu::RenderPipeline p, mips_.pipeline(masked_->level_views[l].format(), true));
      PV_TRY(run_pass(encoder, "mip", masked_->level_views[l], p,
                      device_.create_bind_group("mip", {{1, masked_->level_views[l - 1]}, {2, sampler_}}),
                      std::array<std::uint32_t, 4>{x0, y0, x1 - x0, y1 - y0}));
    }
  } else {
    // With a highlight nothing was copied, so all the lower levels are made here. This bypasses
    // run_pass, so one label is added by hand, however many levels there are.
    PV_TRY(mips_.record(encoder, *masked_));
    if (masked_->levels > 1) passes_.emplace_back("mip");
  }
  // Set last, once everything is recorded. A stamp of 0 leaves the key empty, so the next call
  // draws again.
  if (screen_stamp != 0) {
    masked_for_ = std::move(from);
    masked_fresh_ = true;
  }
  return std::optional<gpu::MipTexture>{*masked_};
}

}  // namespace palvoro::overlays
