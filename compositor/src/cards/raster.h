#pragma once
// The card rasteriser's canvas and painting operations: slides, title cards,
// callout cards, lines and marks are painted on the CPU into a float canvas
// (linear light, premultiplied alpha) and encoded to RGBA8 for the GPU.
//
// Every shape is anti-aliased over one pixel from a signed distance and
// blended with one premultiplied "over" rule. Each operation walks only its
// bounding box clipped to the canvas, row by row.

#include <cstdint>
#include <span>
#include <vector>

#include "compositor/src/pictures/picture.h"

namespace palvoro {

// Linear light, straight (not premultiplied) colour; alpha is an opacity.
struct LinearColor {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const LinearColor&) const = default;
};

struct CardPixel {
  float r = 0, g = 0, b = 0, a = 0;
};

struct CardCanvas {
  std::vector<CardPixel> pixels;  // row-major, rows top to bottom
  std::uint64_t width = 1;
  std::uint64_t height = 1;

  CardCanvas() : pixels(1) {}
  // A transparent canvas; a requested 0 becomes 1. Sizes too large to
  // allocate throw std::bad_alloc / std::length_error.
  CardCanvas(std::uint64_t w, std::uint64_t h);

  CardPixel& at(std::uint64_t x, std::uint64_t y) { return pixels[y * width + x]; }
  const CardPixel& at(std::uint64_t x, std::uint64_t y) const { return pixels[y * width + x]; }
};

struct CardRect {
  float x = 0, y = 0, w = 0, h = 0;
};

struct CardPoint {
  float x = 0, y = 0;
};

// One float per canvas pixel; writes keep the larger value.
using CoverageMask = std::vector<float>;
using AlphaPlane = std::vector<float>;

namespace raster {

// sRGB transfer of one channel in 0..1.
float to_linear(float c);
float to_srgb(float v);
// 0xRRGGBB in sRGB to a linear colour of the given alpha.
LinearColor rgb_linear(std::uint32_t rgb, float alpha = 1.0f);

// The warm accent that is painted as a top-to-bottom gradient.
inline constexpr std::uint32_t kVovozezAccent = 0xFF8A5C;
// The gradient colour at v in 0..1 (top #FFA17D, bottom #FF8A5C).
LinearColor vovozez_at(float v);

// Blends (r, g, b) at opacity alpha (clamped to 0..1) over the pixel.
inline void paint(CardPixel& px, float r, float g, float b, float alpha) {
  alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
  if (!(alpha > 0)) return;
  const float k = 1 - alpha;
  px.r = r * alpha + k * px.r;
  px.g = g * alpha + k * px.g;
  px.b = b * alpha + k * px.b;
  px.a = alpha + k * px.a;
}

// Signed distance of point (px, py) to a rounded rectangle; negative inside.
float round_rect_distance(const CardRect& r, float radius, float px, float py);

void fill_round_rect(CardCanvas& c, const CardRect& r, float radius, const LinearColor& col);
void fill_accent_round_rect(CardCanvas& c, const CardRect& r, float radius, std::uint32_t accent_rgb);
void fill_round_rect_gradient(CardCanvas& c, const CardRect& r, float radius, const LinearColor& top,
                              const LinearColor& bottom);
void fill_round_rect_vovozez(CardCanvas& c, const CardRect& r, float radius);
void band_round_rect(CardCanvas& c, const CardRect& r, float radius, float band, const LinearColor& col);
// Radii in the order top-left, top-right, bottom-right, bottom-left.
void band_round_rect_corners(CardCanvas& c, const CardRect& r, const float radii[4], float band,
                             const LinearColor& col);
void soft_shadow(CardCanvas& c, const CardRect& r, float radius, float blur, float opacity);
void radial_glow(CardCanvas& c, CardPoint centre, float radius, const LinearColor& col);
// fill_round_rect_gradient and then radial_glow, the same pixels in one
// sweep over the canvas.
void fill_gradient_with_glow(CardCanvas& c, const CardRect& r, float radius, const LinearColor& top,
                             const LinearColor& bottom, CardPoint centre, float glow_radius, const LinearColor& glow);
void stroke_segment(CardCanvas& c, CardPoint a, CardPoint b, float width, const LinearColor& col);
void stroke_polyline(CardCanvas& c, std::span<const CardPoint> pts, float width, const LinearColor& col);
void lay_mask(CardCanvas& c, std::span<const float> mask, const LinearColor& col, float factor);
void fill_polygon(CardCanvas& c, std::span<const CardPoint> pts, const LinearColor& col);
void fill_triangle(CardCanvas& c, CardPoint a, CardPoint b, CardPoint d, const LinearColor& col);
void draw_picture_cover(CardCanvas& c, const RgbaPicture& pic, const CardRect& r, float radius);
void draw_rotated(CardCanvas& c, const CardCanvas& src, CardPoint centre, float angle, float opacity);
void composite(CardCanvas& c, const CardCanvas& src, std::int32_t ox, std::int32_t oy, float opacity);
AlphaPlane blur_alpha(const CardCanvas& c, float size);
std::vector<std::uint8_t> encode_rgba8(const CardCanvas& c);

// Converts a float to a whole pixel the way the text pen does: rounded half
// away from zero, NaN to 0, clamped to the 32-bit signed range.
std::int32_t to_pixel(float v);

}  // namespace raster

namespace cards {

// Signed distance to a box whose corners have their own radii (top-left,
// top-right, bottom-right, bottom-left), negative inside; the radius is the
// one of the point's quadrant (a point on a centre line counts to the left
// and top), kept within 0..half the smaller side.
float rounded_box_distance(CardPoint p, const CardRect& r, const float radii[4]);

// One box-blur pass of radius k along rows (horizontal) or columns over a
// width × height plane: each output is the sum of the inputs within k
// (zero beyond the edges) over 2k + 1.
void box_blur_pass(std::span<const float> src, std::span<float> dst, std::uint64_t width, std::uint64_t height,
                   std::uint64_t radius, bool horizontal);

}  // namespace cards
}  // namespace palvoro
