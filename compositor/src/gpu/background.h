#pragma once
// The frame's background, rendered once per change into a linear-light
// Rgba16Float texture at the output size (its mips made afterwards with the
// tent filter): a solid colour, a gradient mixed in OKLab, a picture scaled
// to cover, or a procedural wallpaper (mesh, aurora or silk).

#include <cstdint>

#include "compositor/src/gpu/frame_params.h"
#include "compositor/src/gpu/palettes.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {

// What the compositor holds as the background picture.
struct BackgroundPicture {
  bool held = false;
  std::uint32_t width = 0, height = 0;
};

// The background program's uniform block (304 bytes).
struct Bg {
  Vec2 size;
  std::uint32_t kind = 0;  // 0 solid, 1 gradient, 2 picture, 3 mesh, 4 aurora, 5 silk
  std::uint32_t count = 0;
  Vec2 dir;
  Vec2 image_size;
  Vec4 colors[8];  // linear RGB and alpha; entry 7 is a wallpaper's base colour
  Vec4 points[8];  // gradient: x = stop; wallpaper: x, y, radius
  Vec4 params;     // wallpaper: warp, warp scale, seed, vignette

  static Bg from_background(const Background& background, std::uint32_t width, std::uint32_t height,
                            const BackgroundPicture& picture);
  // The wallpaper part (kind, points, base colour, parameters).
  static Bg from_wallpaper(const WallpaperPreset& preset);
};
static_assert(sizeof(Bg) == 304);

// sRGB-encoded to linear (IEC 61966-2-1).
float srgb_to_linear(float c);

class BackgroundRenderer {
 public:
  BackgroundRenderer() = default;
  static Result<BackgroundRenderer> create(const gpu::Device& device);
  // Writes the block and records the pass into `target` (Rgba16Float);
  // `picture` is read only for a picture background.
  Status render(gpu::CommandEncoder& encoder, const Bg& bg, const gpu::TextureView& picture,
                const gpu::TextureView& target);

 private:
  gpu::Device device_;
  gpu::RenderPipeline pipeline_;
  gpu::Buffer uniforms_;
  gpu::Sampler sampler_;
};

// The GLSL body of the background program.
const char* background_fragment_source();

}  // namespace palvoro::compositor
