#pragma once
// The softened screen behind a slide window: the part of the screen frame
// the window shows, read at a coarse mip level with a small tent of taps
// and tinted towards the slide theme's colour.

#include "gpu/src/gpu.h"

namespace palvoro::overlays {

// GPU layout of the backdrop's uniforms (48 bytes).
struct BackdropUniforms {
  float crop[4];   // the shown part of the screen frame, UV x, y, w, h
  float tint[4];   // theme colour (linear) and, in the last, how far towards it
  float lod;       // the mip level read
  float pad;
  float texel[2];  // one texel at `lod`, in UV
};
static_assert(sizeof(BackdropUniforms) == 48);

class BackdropPass {
 public:
  BackdropPass() = default;
  static Result<BackdropPass> create(const gpu::Device& device);
  // Fills `target` (Bgra8UnormSrgb) with the backdrop of `screen` (a view
  // of every mip level). `uniforms` is the slide drawing's 48-byte buffer;
  // it is rewritten here.
  Status draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const gpu::TextureView& screen,
              const gpu::Buffer& uniforms, const BackdropUniforms& u);

 private:
  gpu::Device device_;
  gpu::RenderPipeline pipeline_;
  gpu::Sampler sampler_;
};

}  // namespace palvoro::overlays
