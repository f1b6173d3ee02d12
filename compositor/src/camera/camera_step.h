#pragma once
// The camera step on the GPU: makes the camera picture over at its own size,
// once per camera frame, before the composite pass shows it. Five passes:
// clean up noise (full size), the skin mask (half size), Touch up's smooth
// (half size), a shrunk copy for the glow (an eighth) and the look (full
// size). The composite pass adds the vignette and the grain.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "gpu/src/gpu.h"

namespace palvoro::camera_fx {

// The uniform record of the camera step (std140, 224 bytes). Positions are
// UV of the unmirrored camera picture.
struct Fx {
  std::array<float, 2> texel{};  // 1 / picture width and height
  float aspect = 1;              // width / height
  float has_matte = 0;
  std::array<float, 4> face{};   // centre, size; size 0 without a face
  std::array<float, 4> eyes{};   // left eye, right eye
  std::array<float, 4> mouth{};  // centre, width, height
  std::array<float, 4> skin{};   // the face's own gamma Y'CbCr, chroma spread (0: not known)
  std::array<float, 4> gain_p{1, 1, 1, 0};  // person gains, eye width
  std::array<float, 4> gain_r{1, 1, 1, 0};  // room gains
  std::array<float, 4> key{};    // centre, radius in picture heights, strength
  std::array<float, 4> tone{};   // shadows, highlights, contrast, saturation
  std::array<float, 4> touch{};  // touch up, even tone, reduce shine, sharpen
  std::array<float, 4> fx{};     // clean up noise, highlight shoulder, glow, dim room
  std::array<float, 4> lut_min{};  // grade input range start, strength (0: no grade)
  std::array<float, 4> lut_max{};  // grade input range end, table size
  std::array<float, 4> step{};     // touch-up reach in half-size texels, show touch-up, 1 / half size
};
static_assert(sizeof(Fx) == 224, "Fx must match the shader's uniform block");

// The GLSL of the step: the uniform block, the helpers and the five entry
// points (fs_denoise, fs_skin, fs_smooth, fs_glow, fs_look), one of which a
// PASS_* define makes the program's main.
const char* camera_fx_source();
const char* camera_fx_vertex_source();

// The effects the look pass is compiled with for `fx` (names of defines
// such as "GLOW" or "KEY"): only those whose amounts are on.
std::vector<std::string> look_effects(const Fx& fx);

struct CameraStepInputs {
  gpu::TextureView picture;  // full size, read as linear (an sRGB view)
  gpu::TextureView matte;    // red channel, any size; empty: none
  gpu::TextureView grade;    // 3-D table; empty: none
};

class CameraStep {
 public:
  static Result<CameraStep> create(const gpu::Device& device);

  // Records the five passes into `encoder`, drawing the finished picture
  // into `target` (of the picture's size). The sizes in `fx` (texel, aspect,
  // half-size texel) are set here from the picture.
  Status record(gpu::CommandEncoder& encoder, Fx fx, const CameraStepInputs& inputs, const gpu::TextureView& target);

 private:
  Status ensure_size(std::uint32_t width, std::uint32_t height);
  Result<gpu::RenderPipeline> look_pipeline(gpu::TextureFormat target, const std::vector<std::string>& effects);

  gpu::Device device_;
  gpu::Buffer uniforms_;
  gpu::Sampler sampler_;
  gpu::RenderPipeline denoise_, skin_, smooth_, glow_;
  std::map<std::pair<gpu::TextureFormat, std::vector<std::string>>, gpu::RenderPipeline> look_;
  gpu::GpuTexture clean_, aux_a_, aux_b_, shrunk_, blank_;
  gpu::Texture blank_3d_;
  gpu::TextureView blank_3d_view_;
  std::uint32_t width_ = 0, height_ = 0;
};

}  // namespace palvoro::camera_fx
