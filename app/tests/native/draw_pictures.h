#pragma once
// Test helpers for panel drawing: reading pixels back and writing a painted
// pixmap as a PNG into the folder named by PALVORO_PANEL_PICTURES (nothing
// is written when it is unset), so that a person can look at them.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "app/src/native/painter.h"
#include "compositor/src/export/stills.h"

namespace palvoro::draw_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr Colour kWhite = 0xFFFFFFFF;

inline Colour pixel(const Pixmap& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* px = p.pixels.data() + (std::size_t(y) * p.width + x) * 4;
  return colour_from_bytes(px[0], px[1], px[2], px[3]);
}

inline Colour pixel(const Painter& p, std::uint32_t x, std::uint32_t y) { return pixel(p.top_layer(), x, y); }

inline bool all_clear(const Pixmap& p) {
  for (std::uint8_t b : p.pixels) {
    if (b != 0) return false;
  }
  return true;
}

// Pixels that differ between two pixmaps of one size.
inline std::size_t differing(const Pixmap& a, const Pixmap& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4) {
    if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2] ||
        a.pixels[i + 3] != b.pixels[i + 3]) {
      ++n;
    }
  }
  return n;
}

// Over an opaque ground so that translucent pixels read as they would on a
// screen.
inline void save_picture(const Pixmap& p, const std::string& name) {
  const char* dir = std::getenv("PALVORO_PANEL_PICTURES");
  if (!dir || !*dir) return;
  std::vector<std::uint8_t> rgba(p.pixels.size());
  for (std::size_t i = 0; i + 3 < p.pixels.size(); i += 4) {
    const unsigned a = p.pixels[i + 3];
    for (int c = 0; c < 3; ++c) rgba[i + c] = std::uint8_t(p.pixels[i + c] + (0x60 * (255 - a)) / 255);
    rgba[i + 3] = 255;
  }
  auto png = exporting::encode_png(rgba, p.width, p.height);
  if (!png) return;
  std::filesystem::create_directories(dir);
  std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

}  // namespace palvoro::draw_test
