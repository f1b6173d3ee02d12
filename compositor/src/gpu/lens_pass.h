#pragma once
// The glass loupe drawn over the composed frame: one full-screen pass that
// reads the frame from a scratch texture and writes it to the output with
// the lens (magnified picture, rim refraction and dispersion, glass
// highlights and a contact shadow) on top.

#include "compositor/src/overlays/magnifier.h"
#include "gpu/src/gpu.h"

namespace palvoro::overlays {

class LensPass {
 public:
  LensPass() = default;
  static Result<LensPass> create(const gpu::Device& device);
  // Draws `scene` (the composed frame, the output's size) with the lens into
  // `target` (Bgra8UnormSrgb), replacing what it held.
  Status draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const gpu::TextureView& scene,
              const magnifier::LensUniforms& u);

 private:
  gpu::Device device_;
  gpu::RenderPipeline pipeline_;
  gpu::Sampler sampler_;
  gpu::Buffer buffer_;
};

}  // namespace palvoro::overlays
