/*
 * Packs a background description into the uniform block `Bg` on the CPU and draws it with a single
 * full-screen pass. `Bg::from_background` picks the kind, converts colours to linear light and
 * falls back to the "stage" wallpaper when a picture is wanted but not held.
 * `BackgroundRenderer::create` builds the pipeline, buffer and sampler that `render` then reuses,
 * so it has to succeed first. The block is the only link between the two halves.
 */
#include "compositor/src/gpu/background.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "compositor/src/gpu/composite_shader.h"
#include "compositor/src/gpu/glsl_sources.h"

namespace palvoro::compositor {

// The two branches meet at the threshold: 0.04045 / 12.92 is about 0.00313. On the power branch,
// 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

namespace {

Vec4 linear(const Color& c) { return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b), c.a}; }

// Takes 0xRRGGBB and ignores the top byte: 0xff8000 is split into 255, 128 and 0.
Vec4 linear_hex(std::uint32_t c) {
  return linear(Color::bytes(int(c >> 16 & 0xff), int(c >> 8 & 0xff), int(c & 0xff)));
}

// 0° gives (0, -1) and 90° gives (1, 0), within rounding, so the result has unit length.
Vec2 direction(float angle_deg) {
  double t = double(angle_deg) * std::numbers::pi / 180.0;
  return {float(std::sin(t)), float(-std::cos(t))};
}

}  // namespace

Bg Bg::from_wallpaper(const WallpaperPreset& preset) {
  Bg bg;
  // The enumerators of the preset's style must keep the order of kinds 3 to 5, since the kind is
  // just the style's value plus 3.
  bg.kind = std::uint32_t(preset.style) + 3;
  // At most seven points, because colour entry 7 is taken by the base colour below.
  bg.count = std::uint32_t(std::min<std::size_t>(preset.points.size(), 7));
  for (std::uint32_t i = 0; i < bg.count; ++i) {
    const WallpaperPoint& p = preset.points[i];
    bg.colors[i] = linear_hex(p.color);
    bg.colors[i].w = 1;
    bg.points[i] = {p.x, p.y, p.radius, 0};
  }
  bg.colors[7] = linear_hex(preset.base);
  bg.params = {preset.warp, preset.warp_scale, preset.seed, preset.vignette};
  return bg;
}

Bg Bg::from_background(const Background& background, std::uint32_t width, std::uint32_t height,
                       const BackgroundPicture& picture) {
  auto wallpaper_bg = [&](std::string_view name) { return from_wallpaper(wallpaper::preset_or_stage(name)); };
  auto picture_bg = [&] {
    Bg bg;
    bg.kind = 2;
    bg.image_size = {float(picture.width), float(picture.height)};
    return bg;
  };
  Bg bg;
  if (auto* s = background.as<Background::Solid>()) {
    bg.kind = 0;
    bg.colors[0] = linear(s->color);
  } else if (auto* g = background.as<Background::LinearGradient>()) {
    bg.kind = 1;
    bg.count = 2;
    bg.colors[0] = linear(g->from);
    bg.colors[1] = linear(g->to);
    bg.points[0].x = 0;
    bg.points[1].x = 1;
    bg.dir = direction(g->angle_deg);
  } else if (auto* gs = background.as<Background::Gradient>()) {
    bg.kind = 1;
    bg.dir = direction(gs->angle_deg);
    // A copy, because the background is const and sorting reorders the stops.
    std::vector<GradientStop> stops = gs->stops;
    // Sorted by position in their total order, keeping equal ones in order.
    std::stable_sort(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) {
      // A total order holds even for a NaN position, where a plain < would break the sort's
      // precondition.
      return std::strong_order(a.at, b.at) < 0;
    });
    if (stops.empty()) {
      bg.count = 1;
      bg.colors[0] = {0, 0, 0, 1};
    } else {
      // The block holds eight stops; of ten, the two with the highest positions are left out.
      bg.count = std::uint32_t(std::min<std::size_t>(stops.size(), 8));
      for (std::uint32_t i = 0; i < bg.count; ++i) {
        bg.colors[i] = linear(stops[i].color);
        // Clamping after the sort keeps the positions ascending: -0.2, 0.5, 1.3 become 0, 0.5, 1.
        bg.points[i].x = std::clamp(stops[i].at, 0.0f, 1.0f);
      }
    }
  } else if (auto* w = background.as<Background::Wallpaper>()) {
    if (wallpaper::is_picture(w->name)) bg = picture.held ? picture_bg() : wallpaper_bg("stage");
    else bg = wallpaper_bg(w->name);
  } else {
    bg = picture.held ? picture_bg() : wallpaper_bg("stage");
  }
  // Set last, since the wallpaper and picture helpers return a whole new block that replaces `bg`.
  bg.size = {float(width), float(height)};
  return bg;
}

Result<BackgroundRenderer> BackgroundRenderer::create(const gpu::Device& device) {
  BackgroundRenderer r;
  r.device_ = device;
  gpu::RenderPipelineDesc d;
  d.label = "background";
  d.vertex_source = fullscreen_vertex_source();
  d.fragment_source = background_fragment_source();
  d.target = gpu::TextureFormat::Rgba16Float;
  PV_TRY_ASSIGN(r.pipeline_, device.create_render_pipeline(d));
  using namespace gpu::buffer_usage;
  PV_TRY_ASSIGN(r.uniforms_, device.create_buffer("background uniforms", sizeof(Bg), kUniform | kCopyDst));
  gpu::SamplerDesc sd;
  sd.label = "background image";
  sd.mipmap = gpu::FilterMode::Linear;
  r.sampler_ = device.create_sampler(sd);
  return r;
}

Status BackgroundRenderer::render(gpu::CommandEncoder& encoder, const Bg& bg, const gpu::TextureView& picture,
                                  const gpu::TextureView& target) {
  // The bytes are copied as they lie in memory, so the order and size of `Bg`'s fields must match
  // the shader's block.
  PV_TRY(device_.queue().write_buffer(uniforms_, 0,
                                      std::span(reinterpret_cast<const std::uint8_t*>(&bg), sizeof bg)));
  gpu::ColorAttachment a;
  a.view = target;
  a.load = gpu::LoadOp::Clear;
  a.clear = {0, 0, 0, 1};
  auto pass = encoder.begin_render_pass("background", a);
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(device_.create_bind_group(
      "background", {{0, gpu::BufferBinding{uniforms_, 0, 0}}, {1, picture}, {2, sampler_}}));
  pass.draw(3);
  return ok();
}

const char* background_fragment_source() {
  return glsl::background;
}

}  // namespace palvoro::compositor
