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

// The box of the units (`unit` bytes each, `units` a row, rows `stride`
// bytes apart) in which two planes of `rows` rows differ. Whole rows are
// compared first; within the rows between the first and last that differ,
// only the bytes outside the columns found so far.
TexelRect differing_units(const std::uint8_t* a, const std::uint8_t* b, std::size_t stride, std::uint32_t units,
                          std::uint32_t rows, std::size_t unit) {
  const std::size_t row = std::size_t(units) * unit;
  auto row_differs = [&](std::uint32_t y) { return std::memcmp(a + y * stride, b + y * stride, row) != 0; };
  std::uint32_t y0 = 0;
  while (y0 < rows && !row_differs(y0)) ++y0;
  if (y0 == rows) return {};
  std::uint32_t y1 = rows;
  while (y1 > y0 + 1 && !row_differs(y1 - 1)) --y1;
  std::size_t lo = row, hi = 0;  // bytes [lo, hi) hold every difference seen
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::uint8_t* ra = a + y * stride;
    const std::uint8_t* rb = b + y * stride;
    if (lo > 0 && std::memcmp(ra, rb, lo) != 0) {
      std::size_t i = 0;
      while (ra[i] == rb[i]) ++i;
      lo = i;
    }
    const std::size_t from = std::max(hi, lo);
    if (from < row && std::memcmp(ra + from, rb + from, row - from) != 0) {
      std::size_t j = row;
      while (ra[j - 1] == rb[j - 1]) --j;
      hi = j;
    }
  }
  return TexelRect{std::uint32_t(lo / unit), y0, std::uint32_t((hi + unit - 1) / unit), y1};
}

// How far from a chroma sample the texels that read it lie, in luma
// texels: each texel's chroma is a bilinear tap between the two samples
// about it (a texel on a sample's centre weighs its neighbour by nothing,
// but a hair of rounding may give it a weight), so a sample reaches the two
// texels over it and up to two past them on either side.
constexpr std::uint32_t kChromaReach = 4;

}  // namespace

std::optional<TexelRect> changed_texels(const Picture& before, const Picture& after) {
  if (!same_shape(before, after) || !before.data || !after.data) return std::nullopt;
  if (before.data == after.data) return TexelRect{};
  const std::uint32_t w = after.width, h = after.height;
  if (w == 0 || h == 0) return std::nullopt;
  const std::uint8_t* pa = before.data->data();
  const std::uint8_t* pb = after.data->data();
  const std::size_t n = std::min(before.data->size(), after.data->size());
  if (!after.is_420()) {
    if (n < std::size_t(w) * h * 4) return std::nullopt;
    return differing_units(pa, pb, std::size_t(w) * 4, w, h, 4);
  }
  // The planes as the upload reads them: luma rows, then rows of
  // interleaved chroma pairs at half the width and height, rounded up.
  const std::size_t sample = after.wide() ? 2 : 1;
  const std::uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const std::size_t luma = std::size_t(w) * h * sample, chroma_row = std::size_t(cw) * 2 * sample;
  if (n < luma + chroma_row * ch) return std::nullopt;
  TexelRect changed = differing_units(pa, pb, std::size_t(w) * sample, w, h, sample);
  const TexelRect c = differing_units(pa + luma, pb + luma, chroma_row, cw, ch, 2 * sample);
  if (!c.empty()) {
    auto low = [](std::uint32_t v) { return 2 * v > kChromaReach ? 2 * v - kChromaReach : 0u; };
    changed = united(changed, TexelRect{low(c.x0), low(c.y0), std::min(w, 2 * c.x1 + kChromaReach),
                                        std::min(h, 2 * c.y1 + kChromaReach)});
  }
  return changed;
}

PictureTolerance refinement_tolerance(double texels_per_pixel, bool sharp_filter) {
  // A little margin past one texel a pixel, where the sharp filter turns
  // from the windowed one to the magnifying one.
  if (sharp_filter && !(texels_per_pixel > 1.02)) return {};
  return kDecoderRefinement;
}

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
