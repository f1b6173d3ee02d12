#pragma once
// The built-in picture codecs: PNG, JPEG, GIF, WebP, TIFF, BMP and HEIF
// (HEIC and AVIF, through libheif), told from their leading bytes. Headers (size, orientation, animation, embedded colour
// profile) are read before any pixel is decoded, and every decode is bounded
// by limits checked before the pixels are allocated.

#include <cstdint>
#include <span>
#include <string>

#include "base/src/error.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro::codecs {

enum class Format { Unknown, Png, Jpeg, Gif, Webp, Tiff, Bmp, Heif };

// From the leading bytes (sixteen are enough).
Format guess_format(std::span<const std::uint8_t> head);

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int orientation = 1;  // Exif 1..8
  bool animated = false;
  std::string icc_profile;  // empty when the file has none
};

struct Limits {
  std::uint64_t max_alloc = 512ull << 20;
  std::uint32_t max_width = UINT32_MAX;
  std::uint32_t max_height = UINT32_MAX;
};

// The header alone; errors in the codec's own words.
Result<Header> read_header(Format f, std::span<const std::uint8_t> bytes);

// The first frame as RGBA, as stored (not yet oriented).
Result<RgbaPicture> decode(Format f, std::span<const std::uint8_t> bytes, const Limits& limits);

// The Exif orientation (1..8) of an Exif block starting at its TIFF header;
// 1 when it is missing or unreadable.
int exif_orientation(std::span<const std::uint8_t> tiff);

}  // namespace palvoro::codecs
