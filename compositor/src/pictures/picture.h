#pragma once
// The decoded form of every picture, logo and PDF page, and the few pixel
// operations done on it: orientation, area-averaging resize, visible bounds.

#include <cstdint>
#include <optional>
#include <vector>

namespace palvoro {

// Rows top to bottom, 8-bit red, green, blue, alpha, straight alpha, upright.
struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4

  std::size_t byte_size() const { return std::size_t(width) * height * 4; }
};

struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

namespace picture {

// Applies an Exif orientation (1..8; anything else leaves the picture as it is).
RgbaPicture oriented(RgbaPicture pic, int orientation);

// Resamples to exactly width x height (each at least 1) by area averaging,
// with colour weighted by alpha so transparent pixels lend no colour.
RgbaPicture resized(const RgbaPicture& pic, std::uint32_t width, std::uint32_t height);

// Scales down so that the longer side is at most `longest`; smaller pictures
// come back as they are.
RgbaPicture fit_within(RgbaPicture pic, std::uint32_t longest);

// The smallest rectangle holding every pixel whose alpha is above 8.
std::optional<PixelRect> visible_bounds(const RgbaPicture& pic);

RgbaPicture cropped(const RgbaPicture& pic, const PixelRect& r);

}  // namespace picture
}  // namespace palvoro
