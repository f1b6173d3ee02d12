#pragma once
// Processor-side pixel conversion: BGRA to NV12 for the encoders, NV12 or
// P010 to BGRA for decoded pictures, and bilinear scaling of BGRA into a
// rectangle of a larger picture. Fixed-point integer arithmetic throughout;
// each call splits its rows over short-lived threads and keeps no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"

namespace palvoro {

// The colour matrix of YUV samples.
struct YuvMatrix {
  float kr = 0.2126f;
  float kb = 0.0722f;
  bool full_range = false;

  static constexpr YuvMatrix bt601(bool full = false) { return {0.299f, 0.114f, full}; }
  static constexpr YuvMatrix bt709(bool full = false) { return {0.2126f, 0.0722f, full}; }
  static constexpr YuvMatrix bt2020(bool full = false) { return {0.2627f, 0.0593f, full}; }
  bool operator==(const YuvMatrix&) const = default;
};

// The one choice of the matrix of decoded Y'CbCr samples, for every decoder.
// `code` is the stream's matrix-coefficients code (ISO/IEC 23091-2: 1 BT.709,
// 5 and 6 BT.601, 9 and 10 BT.2020); any other code, or none, means the
// stream does not say, and then `unsignalled` holds.
YuvMatrix yuv_matrix(std::optional<std::uint16_t> code, bool full_range, YuvMatrix unsignalled);

// What a stream that does not say means. Our own recordings are BT.709:
// it is the only matrix the recorder encodes. Other files follow their
// encoders' convention: BT.601 below 720 rows, BT.709 from 720.
inline YuvMatrix unsignalled_recording() { return YuvMatrix::bt709(); }
inline YuvMatrix unsignalled_outside(std::uint32_t height) {
  return height < 720 ? YuvMatrix::bt601() : YuvMatrix::bt709();
}

// The platform decoder's matrix attribute (1 BT.709, 2 BT.601, 4 and 5
// BT.2020; 0, absent, or anything else unknown) as a matrix-coefficients
// code.
std::optional<std::uint16_t> matrix_code_of_platform(std::uint32_t attribute);

namespace yuv {

enum class SampleWidth { Nv12, P010 };

// BGRA (alpha ignored) to BT.709 limited-range NV12. Width and height must be
// even and every buffer large enough for its stride; otherwise the call is
// refused and nothing is written.
Status bgra_to_nv12(std::span<const std::uint8_t> src, std::size_t src_stride, std::uint32_t width,
                    std::uint32_t height, std::span<std::uint8_t> y_plane, std::size_t y_stride,
                    std::span<std::uint8_t> uv_plane, std::size_t uv_stride);

// NV12 or P010 to packed BGRA (stride width × 4, alpha 255). Planes too small
// for the picture are refused.
Result<std::vector<std::uint8_t>> nv12_to_bgra(SampleWidth sample, std::span<const std::uint8_t> y_plane,
                                               std::size_t y_stride, std::span<const std::uint8_t> uv_plane,
                                               std::size_t uv_stride, std::uint32_t width, std::uint32_t height,
                                               const YuvMatrix& matrix);

// Scales a packed BGRA picture (sw × sh) with bilinear filtering into the
// pw × ph rectangle at (x, y) of `dst`; the rest of `dst` is untouched.
Status scale_bgra_into(std::span<const std::uint8_t> src, std::uint32_t sw, std::uint32_t sh,
                       std::span<std::uint8_t> dst, std::size_t dst_stride, std::uint32_t x, std::uint32_t y,
                       std::uint32_t pw, std::uint32_t ph);

// The fixed-point chroma coefficients of NV12 to BGRA (14 fractional bits).
struct Coefficients {
  std::int32_t r_from_v = 0;
  std::int32_t b_from_u = 0;
  std::int32_t g_from_u = 0;
  std::int32_t g_from_v = 0;
  std::int32_t luma = 0;
  std::int32_t offset = 0;
};
Coefficients coefficients(const YuvMatrix& matrix);

// The rows each thread takes: ceil(rows / min(processors, 16)), rounded up
// to even for the NV12 operations. The work stays on the caller's thread when
// there is one processor or the band covers every row.
std::size_t band_rows(std::size_t rows, unsigned processors, bool even);
// The number of threads a call over `rows` rows starts (0: none).
unsigned threads_for(std::size_t rows, unsigned processors, bool even);

}  // namespace yuv
}  // namespace palvoro
