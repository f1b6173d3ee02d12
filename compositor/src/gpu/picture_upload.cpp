#include "compositor/src/gpu/picture_upload.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace palvoro::compositor {

VideoFrame upload_view(const Picture& picture) {
  VideoFrame v;
  if (picture.data) v.data = *picture.data;
  v.width = picture.width;
  v.height = picture.height;
  v.kr = picture.kr;
  v.kb = picture.kb;
  v.format = pixel_format_from_code(std::string_view(picture.format.data(), picture.format.size()))
                 .value_or(PixelFormat::Bgra);
  return v;
}

namespace {

bool same_shape(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format && a.kr == b.kr && a.kb == b.kb;
}

// Whether no byte of a lies more than `steps` from the same byte of b; blocks
// of plain loops the compiler turns into vector code, stopping at the first
// block that differs too much.
bool bytes_within(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, unsigned steps) {
  if (steps == 0) return std::memcmp(a, b, n) == 0;
  if (steps >= 255) return true;
  constexpr std::size_t kBlock = 4096;
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t end = std::min(n, at + kBlock);
    std::uint8_t worst = 0;
    for (std::size_t i = at; i < end; ++i) {
      const std::uint8_t d = a[i] > b[i] ? std::uint8_t(a[i] - b[i]) : std::uint8_t(b[i] - a[i]);
      worst = std::max(worst, d);
    }
    if (worst > steps) return false;
  }
  return true;
}

// The same for 16-bit little-endian samples, `units` apart at most.
bool words_within(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, unsigned units) {
  if (units == 0) return std::memcmp(a, b, n) == 0;
  constexpr std::size_t kBlock = 2048;
  const std::size_t words = n / 2;
  for (std::size_t at = 0; at < words; at += kBlock) {
    const std::size_t end = std::min(words, at + kBlock);
    std::uint32_t worst = 0;
    for (std::size_t i = at; i < end; ++i) {
      const std::uint32_t x = a[2 * i] | std::uint32_t(a[2 * i + 1]) << 8;
      const std::uint32_t y = b[2 * i] | std::uint32_t(b[2 * i + 1]) << 8;
      worst = std::max(worst, x > y ? x - y : y - x);
    }
    if (worst > units) return false;
  }
  // An odd last byte has no word to belong to: it must match.
  return n % 2 == 0 || a[n - 1] == b[n - 1];
}

}  // namespace

PictureTolerance refinement_tolerance(double texels_per_pixel, bool sharp_filter) {
  // A little margin past one texel a pixel, where the sharp filter turns
  // from the windowed one to the magnifying one.
  if (sharp_filter && !(texels_per_pixel > 1.02)) return {};
  return kDecoderRefinement;
}

bool same_pixels(const Picture& a, const Picture& b) { return nearly_same_pixels(a, b, {}); }

bool nearly_same_pixels(const Picture& a, const Picture& b, PictureTolerance tolerance) {
  if (!same_shape(a, b)) return false;
  if (!a.data || !b.data) return a.data == b.data;
  if (a.data == b.data) return true;
  const std::size_t n = a.data->size();
  if (n != b.data->size()) return false;
  const std::uint8_t* pa = a.data->data();
  const std::uint8_t* pb = b.data->data();
  if (!a.is_420()) return bytes_within(pa, pb, n, tolerance.luma);
  // The luma plane first, then the chroma plane and whatever follows it.
  const std::size_t luma = std::min(n, a.plane(0).size());
  if (a.wide()) {
    return words_within(pa, pb, luma, tolerance.luma * 256) &&
           words_within(pa + luma, pb + luma, n - luma, tolerance.chroma * 256);
  }
  return bytes_within(pa, pb, luma, tolerance.luma) &&
         bytes_within(pa + luma, pb + luma, n - luma, tolerance.chroma);
}

}  // namespace palvoro::compositor
