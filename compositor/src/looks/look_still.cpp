#include "compositor/src/looks/look_still.h"

#include <algorithm>
#include <cmath>

namespace palvoro::camera_fx {
namespace {

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float smooth(float x) {
  x = clamp01(x);
  return x * x * (3 - 2 * x);
}
float smoothstep(float a, float b, float x) { return smooth((x - a) / (b - a)); }
float luma(const Rgb3& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

// Shadows and highlights on the luma of a linear colour.
Rgb3 shadows_highlights(const Rgb3& c, float shadows, float highlights) {
  const float l = luma(c);
  const float le = enc1(l);
  const float le2 = clamp01(le + shadows * 0.3f * std::pow(1 - le, 2.2f) * smoothstep(0, 0.12f, le) +
                            highlights * 0.28f * std::pow(le, 2.2f));
  const float k = dec1(le2) / std::max(l, 0.00001f);
  return {c[0] * k, c[1] * k, c[2] * k};
}

// Contrast about mid grey in a perceptual (square-root) space.
float contrast1(float c, float contrast) {
  float s = std::sqrt(std::max(c, 0.0f));
  s = std::max((s - 0.5f) * (1 + contrast) + 0.5f, 0.0f);
  return s * s;
}

}  // namespace

Rgb3 mul3(const Rgb3& a, const Rgb3& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }

float enc1(float x) {
  x = clamp01(x);
  return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1 / 2.4f) - 0.055f;
}
float dec1(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((std::max(c, 0.0f) + 0.055f) / 1.055f, 2.4f); }
float shoulder(float x) { return x <= 0.72f ? x : 0.72f + 0.28f * (1 - std::exp(-(x - 0.72f) / 0.28f)); }

LightCorrection light_correction(const LightSample& light, bool gpu_step) {
  const float r = std::max(light.room_log, 0.0001f);
  float k = r < 0.11f ? std::pow(0.11f / r, 0.7f) : (r > 0.4f ? std::sqrt(0.4f / r) : 1.0f);
  k = std::clamp(k, 0.75f, 2.5f);
  const float h = smooth((light.bright - 0.05f) / 0.17f);
  float p, q;
  if (gpu_step) {
    p = k * (1 + 0.6f * h);
    q = k + (std::min(k, 1.0f) - k) * h;
  } else {
    p = q = k * (1 + 0.3f * h);
  }
  if (light.skin_share > 0.05f) {
    // Skin is never lifted above the light it is in.
    const float s = std::max(luma(light.skin), 0.0001f);
    p = std::min(p, std::max(std::max(0.55f / s, 1.0f), std::min(q, 1.0f)));
    if (!gpu_step) q = p;
  }
  float d = std::clamp((std::max(p, q) - 1.2f) / 1.2f, 0.0f, 0.8f);
  if (light.noise > 0) {
    d = std::max(d * smooth((light.noise - 0.002f) / 0.006f), std::clamp((light.noise - 0.012f) / 0.025f, 0.0f, 0.6f));
  }
  // White balance from the room's colour cast, eased off for rooms that are
  // strongly coloured on purpose.
  const float room_luma = std::max(luma(light.room), 0.0001f);
  Rgb3 c;
  for (int i = 0; i < 3; ++i) c[i] = std::max(light.room[i] / room_luma, 0.001f);
  const float hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
  const float a = std::clamp(((hi - lo) / std::max(hi, 0.001f) - 0.45f) * 4, 0.0f, 1.0f);
  const float e = -0.5f * (1 - smooth(a));
  Rgb3 g;
  for (int i = 0; i < 3; ++i) g[i] = std::clamp(std::pow(c[i], e), 0.85f, 1.2f);
  const float gl = std::max(luma(g), 0.001f);
  for (float& v : g) v /= gl;

  LightCorrection out;
  out.person_gains = {p * g[0], p * g[1], p * g[2]};
  out.room_gains = {q * g[0], q * g[1], q * g[2]};
  out.shadow_lift = 0.4f * h;
  out.highlight_pull = -0.35f * h;
  out.clean_up = d;
  return out;
}

std::optional<LightSample> smoothed_light(std::span<const LightSample> samples, double t) {
  constexpr double kWindow = 2.4, kSigma = 0.8;
  double w_sum = 0, skin_w_sum = 0, log_room = 0;
  double skin[3] = {}, skin_ycc[3] = {}, spread = 0, share = 0, room[3] = {}, room_share = 0, mean = 0, bright = 0,
         noise = 0;
  for (const LightSample& s : samples) {
    if (!(std::abs(s.time - t) <= kWindow)) continue;
    const double w = std::exp(-0.5 * std::pow((s.time - t) / kSigma, 2));
    const double sw = w * s.skin_share;
    w_sum += w;
    skin_w_sum += sw;
    for (int i = 0; i < 3; ++i) {
      skin[i] += sw * s.skin[i];
      skin_ycc[i] += sw * s.skin_ycc[i];
      room[i] += w * s.room[i];
    }
    spread += sw * s.skin_spread;
    share += w * s.skin_share;
    room_share += w * s.room_share;
    log_room += w * std::log(s.room_log + 0.0001);
    mean += w * s.mean;
    bright += w * s.bright;
    noise += w * s.noise;
  }
  if (w_sum <= 1e-9) return std::nullopt;
  // Skin fields stay as sums when no sample near enough saw skin.
  const double skin_div = skin_w_sum > 1e-9 ? skin_w_sum : 1.0;
  LightSample out;
  out.time = t;
  for (int i = 0; i < 3; ++i) {
    out.skin[i] = static_cast<float>(skin[i] / skin_div);
    out.skin_ycc[i] = static_cast<float>(skin_ycc[i] / skin_div);
    out.room[i] = static_cast<float>(room[i] / w_sum);
  }
  out.skin_spread = static_cast<float>(spread / skin_div);
  out.skin_share = static_cast<float>(share / w_sum);
  out.room_share = static_cast<float>(room_share / w_sum);
  out.room_log = static_cast<float>(std::max(std::exp(log_room / w_sum) - 0.0001, 0.0));
  out.mean = static_cast<float>(mean / w_sum);
  out.bright = static_cast<float>(bright / w_sum);
  out.noise = static_cast<float>(noise / w_sum);
  return out;
}

RgbaImage look_still(const RgbaImage& image, const CameraStyle& style, const std::optional<LightSample>& light,
                     const Lut* grade) {
  StillSettings s;
  Rgb3 light_gains{1, 1, 1};
  float lift = 0, pull = 0;
  if (style.light.fix && light) {
    const LightCorrection c = light_correction(*light, false);
    light_gains = c.person_gains;
    lift = c.shadow_lift;
    pull = c.highlight_pull;
  }
  const CameraAdjust& a = style.adjust;
  const float exposure = std::exp2(std::clamp(a.exposure, -3.0f, 3.0f));
  const float temp = std::clamp(a.temperature, -1.0f, 1.0f), tint = std::clamp(a.tint, -1.0f, 1.0f);
  const Rgb3 balance{1 + 0.1f * temp + 0.03f * tint, 1 - 0.07f * tint, 1 - 0.12f * temp + 0.03f * tint};
  s.gains = mul3(mul3(light_gains, {exposure, exposure, exposure}), balance);
  if (style.light.fix) s.shoulder = smooth((std::max({0.0f, s.gains[0], s.gains[1], s.gains[2]}) - 1) / 0.4f);
  s.shadows = std::clamp(a.shadows + lift, -1.0f, 1.0f);
  s.highlights = std::clamp(a.highlights + pull, -1.0f, 1.0f);
  s.contrast = a.contrast;
  s.saturation = a.saturation;
  s.aspect = static_cast<float>(image.width) / static_cast<float>(std::max<std::uint32_t>(image.height, 1));
  if (style.lut && grade) {
    s.grade = grade;
    s.grade_strength = std::clamp(style.lut_intensity, 0.0f, 1.0f);
  }
  s.vignette = a.vignette;
  return still_pixels(image, s);
}

RgbaImage still_pixels(const RgbaImage& image, const StillSettings& s) {
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  const std::size_t n = std::size_t{image.width} * image.height;
  out.pixels.assign(n * 4, 255);
  if (image.pixels.size() < n * 4) return out;
  std::array<float, 256> decoded;
  for (int i = 0; i < 256; ++i) decoded[i] = dec1(i / 255.0f);
  const float half_diagonal = 0.5f * std::sqrt(s.aspect * s.aspect + 1);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::size_t i = (std::size_t{y} * image.width + x) * 4;
      Rgb3 c{decoded[image.pixels[i]], decoded[image.pixels[i + 1]], decoded[image.pixels[i + 2]]};
      c = mul3(c, s.gains);
      if (s.shoulder > 0) {
        for (float& v : c) v += (shoulder(v) - v) * s.shoulder;
      }
      if (s.shadows != 0 || s.highlights != 0) c = shadows_highlights(c, s.shadows, s.highlights);
      for (float& v : c) v = contrast1(v, s.contrast);
      const float l = luma(c);
      for (float& v : c) v = clamp01(l + (v - l) * (1 + s.saturation));
      Rgb3 e{enc1(c[0]), enc1(c[1]), enc1(c[2])};
      if (s.grade) {
        const Rgb graded = s.grade->apply({e[0], e[1], e[2]}, s.grade_strength);
        e = {graded.r, graded.g, graded.b};
      }
      if (s.vignette > 0) {
        const float a = ((x + 0.5f) / image.width - 0.5f) * s.aspect;
        const float b = (y + 0.5f) / image.height - 0.45f;
        const float r = std::sqrt(a * a + b * b) / half_diagonal;
        const float factor = 1 - 0.6f * s.vignette * smoothstep(0.3f, 1.05f, r);
        for (float& v : e) v = enc1(clamp01(dec1(v) * factor));
      }
      for (int k = 0; k < 3; ++k) {
        out.pixels[i + k] = static_cast<std::uint8_t>(std::clamp(std::lround(255 * e[k]), 0L, 255L));
      }
    }
  }
  return out;
}

}  // namespace palvoro::camera_fx
