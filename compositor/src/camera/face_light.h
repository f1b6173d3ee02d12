#pragma once
// How one camera frame is lit: the face, the person's own skin colour, the
// room behind, clipping and camera noise, measured on a sparse grid.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/style/analysis.h"

namespace palvoro::face_light {

using analysis::FacePoints;
using analysis::LightSample;

// A camera picture in bi-planar 4:2:0 Y'CbCr as the camera delivers it.
struct LumaChromaFrame {
  std::span<const std::uint8_t> luma;
  std::span<const std::uint8_t> chroma;  // Cb, Cr interleaved at half width and height
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t luma_stride = 0;
  std::size_t chroma_stride = 0;
  float kr = 0.2126f;
  float kb = 0.0722f;
  bool wide = false;  // 16-bit words; only the high byte is read
  bool full_range = false;
};

// A face box as fractions of the frame: centre and size.
struct FaceBox {
  std::array<double, 2> center{};
  std::array<double, 2> size{};
};

// A person matte: one byte per pixel, 255 is the person.
struct MatteView {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A candidate skin pixel: gamma R'G'B' then linear RGB.
struct SkinSample {
  std::array<float, 3> gamma{};
  std::array<float, 3> linear{};
};

// Eye and mouth positions estimated from a face box alone.
FacePoints points_from_box(const FaceBox& face);

// Measures one frame. Points are used only together with a face box. Never
// fails: whatever cannot be measured is 0.
LightSample measure_frame(const LumaChromaFrame& frame, const std::optional<FaceBox>& face,
                          const std::optional<FacePoints>& points, const std::optional<MatteView>& matte,
                          double time);

// Gamma R'G'B' to Y'CbCr with the BT.601 weights, chroma centred on 0.
std::array<float, 3> ycc(std::array<float, 3> gamma);
std::array<float, 3> mean_linear(std::span<const SkinSample> samples);
std::array<float, 3> mean_ycc(std::span<const SkinSample> samples);

}  // namespace palvoro::face_light
