#pragma once
// The tonal part of a camera look on a still picture (the editor's look
// previews), and the light correction that Fix my lighting derives from a
// light sample, shared with the camera step on the GPU.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compositor/src/looks/lut.h"
#include "compositor/src/style/analysis.h"
#include "compositor/src/style/camera.h"

namespace palvoro::camera_fx {

using analysis::LightSample;
using Rgb3 = std::array<float, 3>;

// Element-wise product and linear mix of colour triples.
Rgb3 mul3(const Rgb3& a, const Rgb3& b);

struct LightCorrection {
  Rgb3 person_gains{1, 1, 1};
  Rgb3 room_gains{1, 1, 1};
  float shadow_lift = 0;
  float highlight_pull = 0;
  float clean_up = 0;
};

// Exposure, colour and tone gains from a light sample smoothed over time.
// `gpu_step` is set for the camera step and clear for the look preview.
LightCorrection light_correction(const LightSample& light, bool gpu_step);

// The weighted mean of the samples within 2.4 s of camera time t; none when
// there are none near enough.
std::optional<LightSample> smoothed_light(std::span<const LightSample> samples, double t);

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // R, G, B, A; gamma colour
};

// What `look_still` works out once for a picture.
struct StillSettings {
  Rgb3 gains{1, 1, 1};
  float shoulder = 0;
  float shadows = 0;
  float highlights = 0;
  float contrast = 0;
  float saturation = 0;
  float aspect = 1;
  const Lut* grade = nullptr;
  float grade_strength = 0;
  float vignette = 0;
};

// The look preview of a still picture: light gains, exposure, white balance,
// highlight shoulder, shadows and highlights, contrast, saturation, the
// colour grade and the vignette. No face work; alpha 255.
RgbaImage look_still(const RgbaImage& image, const CameraStyle& style, const std::optional<LightSample>& light,
                     const Lut* grade);
RgbaImage still_pixels(const RgbaImage& image, const StillSettings& settings);

// The sRGB curve and its inverse, and the roll-off of bright values.
float enc1(float x);
float dec1(float c);
float shoulder(float x);

}  // namespace palvoro::camera_fx
