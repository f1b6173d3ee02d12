#pragma once
// Small picture files made by the tests themselves, in every built-in format.

#include <string>

#include "compositor/src/pictures/picture.h"

namespace palvoro::test::pictures {

// An opaque picture whose every pixel differs.
RgbaPicture gradient(std::uint32_t w, std::uint32_t h);
// A picture of one colour with an opaque rectangle inside a transparent frame.
RgbaPicture framed(std::uint32_t w, std::uint32_t h, std::uint32_t border);

std::string png(const RgbaPicture& pic, bool animated = false);
// A small PNG whose header claims another size (for limits checked before decoding).
std::string png_with_header_size(std::uint32_t w, std::uint32_t h);
std::string jpeg(const RgbaPicture& pic, int orientation = 1);
std::string webp_lossless(const RgbaPicture& pic);
std::string tiff(const RgbaPicture& pic);
std::string bmp(const RgbaPicture& pic);
std::string gif(const RgbaPicture& pic);  // at most 256 colours

int max_diff(const RgbaPicture& a, const RgbaPicture& b);

}  // namespace palvoro::test::pictures
