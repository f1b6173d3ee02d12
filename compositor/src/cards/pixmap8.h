#pragma once
// Blending shape coverage (coverage.h) into 8-bit premultiplied sRGB pixels,
// four bytes R, G, B, A a pixel, rows top to bottom, through an optional clip
// mask of one byte a pixel. Everything is integer arithmetic with exact
// floors, so the same colour and coverage always give the same bytes: an
// opaque colour at full coverage writes the colour itself.

#include <cstdint>
#include <span>

#include "compositor/src/cards/coverage.h"

namespace palvoro::cards {

// floor(x / 255), exact for every x from 0 to 65535.
constexpr std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// x / 255 rounded to the nearest whole number, exact for every x from 0 to
// 255 × 255.
constexpr std::uint32_t div255_round(std::uint32_t x) { return div255(x + 127); }

// A straight (unpremultiplied) colour.
struct Straight8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A surface to paint on: `pixels` is width × height × 4 bytes; `clip`, when
// not null, width × height bytes that scale every write.
struct Surface8 {
  std::uint8_t* pixels = nullptr;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  const std::uint8_t* clip = nullptr;
};

// A coverage share (0..1) as a byte, rounded.
inline std::uint32_t coverage_byte(float c) { return std::uint32_t(clamp01(c) * 255.0f + 0.5f); }

// Source-over of a straight colour (r, g, b) at weight c (0..255, coverage
// times alpha) onto a premultiplied pixel.
inline void blend_straight(std::uint8_t* px, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t c) {
  if (c == 0) return;
  const std::uint32_t k = 255 - c;
  // Rounded, so that a straight colour taken from a premultiplied one comes
  // back as the same bytes.
  px[0] = std::uint8_t(div255_round(c * r + px[0] * k));
  px[1] = std::uint8_t(div255_round(c * g + px[1] * k));
  px[2] = std::uint8_t(div255_round(c * b + px[2] * k));
  const std::uint32_t a = c + div255(px[3] * k);
  px[3] = std::uint8_t(a > 255 ? 255 : a);
}

// Erases a pixel by weight c: every channel keeps (255 − c)/255 of itself.
inline void erase(std::uint8_t* px, std::uint32_t c) {
  const std::uint32_t k = 255 - c;
  for (int i = 0; i < 4; ++i) px[i] = std::uint8_t(div255(px[i] * k));
}

namespace detail {
// Blends a shape's coverage through the clip: each pixel's colour from
// colour_at, or erasing with `clear`. `full_run(x0, x1, y)` may paint a run
// of full coverage itself (true) or leave it to the pixel path (false).
template <class Shape, class ColourAt, class FullRun>
void paint_runs(const Surface8& s, const Shape& shape, ColourAt&& colour_at, bool clear, FullRun&& full_run) {
  if (!s.pixels) return;
  auto put = [&](std::uint64_t x, std::uint64_t y, std::uint32_t w) {
    const std::size_t at = std::size_t(y * s.width + x);
    if (s.clip) w = div255(w * s.clip[at]);
    if (w == 0) return;
    std::uint8_t* px = s.pixels + at * 4;
    if (clear) return erase(px, w);
    const Straight8 col = colour_at(x, y);
    blend_straight(px, col.r, col.g, col.b, div255(w * col.a));
  };
  cover_runs(
      shape, s.width, s.height, [&](std::uint64_t x, std::uint64_t y, float cov) { put(x, y, coverage_byte(cov)); },
      [&](std::uint64_t x0, std::uint64_t x1, std::uint64_t y) {
        if (full_run(x0, x1, y)) return;
        for (std::uint64_t x = x0; x < x1; ++x) put(x, y, 255);
      });
}
}  // namespace detail

// Paints a shape: colour_at(x, y) gives the straight colour of each covered
// pixel; with `clear` the shape erases instead, by its coverage.
template <class Shape, class ColourAt>
void paint_shape(const Surface8& s, const Shape& shape, ColourAt&& colour_at, bool clear = false) {
  detail::paint_runs(s, shape, colour_at, clear, [](std::uint64_t, std::uint64_t, std::uint64_t) { return false; });
}

// Blends one colour at full coverage over the pixels [x0, x1) of a row
// with no clip: an opaque colour is written as it is; otherwise the first
// pixel of each stretch of equal pixels is blended and the rest of the
// stretch gets its bytes, so uniform areas cost a compare and a store
// (eight pixels at a time).
void blend_run(std::uint8_t* row, std::uint64_t x0, std::uint64_t x1, const Straight8& colour);

// paint_shape with one colour, which lets whole covered runs be written
// without the per-pixel path (the bytes are the same).
template <class Shape>
void paint_shape_solid(const Surface8& s, const Shape& shape, const Straight8& colour, bool clear = false) {
  detail::paint_runs(
      s, shape, [&](std::uint64_t, std::uint64_t) { return colour; }, clear,
      [&](std::uint64_t x0, std::uint64_t x1, std::uint64_t y) {
        if (s.clip) return false;
        std::uint8_t* row = s.pixels + std::size_t(y * s.width) * 4;
        if (clear) {
          std::fill(row + x0 * 4, row + x1 * 4, std::uint8_t(0));
        } else {
          blend_run(row, x0, x1, colour);
        }
        return true;
      });
}

// A clip mask of a shape: each covered pixel gets its coverage byte, times
// `within` (the mask it intersects, or null); every other pixel 0.
template <class Shape>
void shape_mask(std::span<std::uint8_t> out, std::uint64_t width, std::uint64_t height, const Shape& shape,
                const std::uint8_t* within) {
  if (out.size() < width * height) return;
  std::fill(out.begin(), out.end(), std::uint8_t(0));
  cover_runs(
      shape, width, height,
      [&](std::uint64_t x, std::uint64_t y, float cov) {
        const std::size_t at = std::size_t(y * width + x);
        const std::uint32_t w = coverage_byte(cov);
        out[at] = std::uint8_t(within ? div255(w * within[at]) : w);
      },
      [&](std::uint64_t x0, std::uint64_t x1, std::uint64_t y) {
        const std::size_t at = std::size_t(y * width);
        if (within) {
          std::copy(within + at + x0, within + at + x1, out.begin() + std::ptrdiff_t(at + x0));
        } else {
          std::fill(out.begin() + std::ptrdiff_t(at + x0), out.begin() + std::ptrdiff_t(at + x1), std::uint8_t(255));
        }
      });
}

// Source-over of a premultiplied pixmap of the same width onto the surface,
// shifted down by y_offset rows (rows falling off either edge are dropped),
// through the surface's clip.
void composite_premultiplied(const Surface8& dst, const std::uint8_t* src, std::uint64_t src_height,
                             std::int64_t y_offset);

}  // namespace palvoro::cards
