#pragma once
// The GPU side of the overlays that work on the recorded screen before the
// main pass samples it: a reduction pyramid, a separable Gaussian blur at a
// pyramid level chosen from the largest blur radius, and the mask pass that
// draws blur, pixelate, redact and highlight masks into the "masked screen"
// (same size and mip count as the screen frame), which the main pass then
// samples in place of the screen frame.
//
// Textures are made on the first frame that needs them and made again only
// when their size, format or mip count changes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/overlays/masks.h"
#include "compositor/src/scene/scene.h"
#include "gpu/src/gpu.h"

namespace palvoro::overlays {

// GPU layout of the blur pass's uniforms (16 bytes).
struct BlurUniforms {
  float step[2];  // UV step of one texel along the blur axis
  float sigma;
  float radius;  // taps each side, a whole number
};
static_assert(sizeof(BlurUniforms) == 16);

// How the content layers of one frame are made, from the combined mask list
// and the content scale (content px per reference px).
struct ContentPlan {
  double blur_radius = 0;   // V: largest 0.5 × amount × s of the blur items, content px
  double pixel_cell = 0;    // P: largest amount × s of the pixelate items, content px
  bool pyramid = false;     // V > 0 or P > 0
  std::uint32_t pyramid_width = 1, pyramid_height = 1, pyramid_levels = 1;
  std::uint32_t blur_level = 0;   // B
  std::uint32_t pixel_level = 0;  // the level pixelate masks read
  std::uint32_t levels_to_fill = 0;
  std::uint32_t blur_width = 1, blur_height = 1;  // the size of level B
  BlurUniforms blur_h{}, blur_v{};
};

// The plan for a W × H screen frame; pure arithmetic, no GPU.
ContentPlan plan_content(std::span<const MaskFrameItem> items, double scale, std::uint32_t W, std::uint32_t H);

// The masks of a frame and the extra masks (frosted backdrops) combined:
// the masks limited to 128 items, then as many extra masks as places are left.
std::vector<MaskFrameItem> combine_masks(std::vector<MaskFrameItem> masks, std::span<const MaskFrameItem> extra);

// The combined mask list of the scene at output time t. Slide spans get
// their masks too: the screen seen softened behind a slide window is the
// masked screen, so a redaction never shows through a slide.
std::vector<MaskFrameItem> frame_masks(const Scene& scene, double t, std::span<const MaskFrameItem> extra);

// Content px per reference px at t, for a screen texture of tex_w × tex_h
// shown `shown` output px tall before zoom (its width while the device is
// turned a quarter) in an output of out_w × out_h.
double content_scale(const Scene& scene, double t, double tex_w, double tex_h, double out_w, double out_h,
                     double shown);

class OverlayRenderer {
 public:
  OverlayRenderer() = default;
  static Result<OverlayRenderer> create(const gpu::Device& device);

  // Records the content layers of one frame into `encoder`: the masked
  // screen, or nothing when `items` is empty (the main pass then samples the
  // screen frame itself). `items` is the combined list (`combine_masks`).
  // The masked screen stays valid until the next call.
  // `screen_stamp` changes whenever the screen's contents do (0: unknown);
  // while it, the screen texture and the masks hold, the masked screen made
  // for an earlier frame is returned as it is, with no pass recorded.
  Result<std::optional<gpu::MipTexture>> content_layers(gpu::CommandEncoder& encoder,
                                                        std::span<const MaskFrameItem> items,
                                                        const MaskStyle& style, double scale,
                                                        const gpu::MipTexture& screen,
                                                        std::uint64_t screen_stamp = 0);
  // The encoder of the last call is dropped unsubmitted: the masked screen
  // it recorded was never drawn.
  void forget_unsubmitted() {
    if (masked_fresh_) masked_for_.reset(), masked_fresh_ = false;
  }

  // Passes recorded by the last call, by label, in order (for checks).
  const std::vector<std::string>& last_passes() const { return passes_; }
  const std::optional<gpu::MipTexture>& pyramid() const { return pyramid_; }

 private:
  // `area`: x, y, width, height drawn over the target's kept contents; none:
  // the whole target, cleared to opaque black first.
  Status run_pass(gpu::CommandEncoder& encoder, const char* label, const gpu::TextureView& target,
                  const gpu::RenderPipeline& pipeline, gpu::BindGroup group,
                  std::optional<std::array<std::uint32_t, 4>> area = std::nullopt);

  gpu::Device device_;
  gpu::RenderPipeline downsample_, blur_, masks_;
  gpu::Sampler sampler_;
  gpu::Buffer blur_h_, blur_v_, mask_buffer_;
  gpu::GpuTexture placeholder_;
  compositor::MipGenerator mips_;
  std::optional<gpu::MipTexture> pyramid_;
  std::optional<gpu::GpuTexture> blur_a_, blur_b_;
  std::optional<gpu::MipTexture> masked_;
  // What the masked screen was last made from.
  struct MaskedFrom {
    std::vector<MaskFrameItem> items;
    MaskStyle style;
    double scale = 0;
    const void* screen = nullptr;
    std::uint32_t width = 0, height = 0, levels = 0;
    std::uint64_t stamp = 0;
    bool operator==(const MaskedFrom&) const = default;
  };
  std::optional<MaskedFrom> masked_for_;
  bool masked_fresh_ = false;  // made by the last call
  std::vector<std::string> passes_;
};

}  // namespace palvoro::overlays
