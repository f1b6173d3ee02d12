#include "app/src/native/screenshot.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace palvoro::screenshot {

namespace {
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void on_jpeg_error(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
}  // namespace

namespace {
// RGB rows into a JPEG; none when the encoder fails. libjpeg reports errors
// by a long jump, so this is kept apart from the scaling and the sizes read
// after the jump point are volatile.
std::optional<std::vector<std::uint8_t>> compress_rgb(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                                      std::uint32_t height) {
  const volatile std::uint32_t w = width, h = height;
  jpeg_compress_struct c{};
  JpegError err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_jpeg_error;
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return std::nullopt;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 82, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(rgb.data()) + std::size_t(c.next_scanline) * w * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> bytes(out, out + out_size);
  std::free(out);
  return bytes;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> encode_screenshot(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                                           std::uint32_t height, std::uint32_t max_width) {
  const std::uint64_t need = std::uint64_t(width) * 4 * height;
  if (width == 0 || height == 0 || need > rgba.size()) return std::nullopt;
  std::uint32_t w = width, h = height;
  if (width > max_width) {
    w = max_width;
    h = std::uint32_t(std::clamp<double>(std::round(double(max_width) * height / width), 1, 4294967295.0));
  }
  // Linear (triangle) filtering, to RGB.
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    const double sy = std::max(0.0, (y + 0.5) * height / h - 0.5);
    const std::uint32_t y0 = std::min<std::uint32_t>(std::uint32_t(sy), height - 1), y1 = std::min(y0 + 1, height - 1);
    const double fy = sy - y0;
    for (std::uint32_t x = 0; x < w; ++x) {
      const double sx = std::max(0.0, (x + 0.5) * width / w - 0.5);
      const std::uint32_t x0 = std::min<std::uint32_t>(std::uint32_t(sx), width - 1), x1 = std::min(x0 + 1, width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](std::uint32_t xx, std::uint32_t yy) { return double(rgba[(std::size_t(yy) * width + xx) * 4 + c]); };
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        rgb[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return compress_rgb(rgb, w, h);
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace palvoro::screenshot
