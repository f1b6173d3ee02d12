#pragma once
// Four-byte pixels with their first and third bytes swapped in place: BGRA
// rows to RGBA and back. A pixel at a time as one 32-bit word, which the
// compiler turns into a few vector instructions for many pixels at once
// (a byte swap per pixel does not).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace palvoro {

inline void swap_red_blue(std::span<std::uint8_t> pixels) {
  std::uint8_t* d = pixels.data();
  const std::size_t n = pixels.size() / 4 * 4;
  for (std::size_t i = 0; i < n; i += 4) {
    std::uint32_t p;
    std::memcpy(&p, d + i, 4);
    p = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    std::memcpy(d + i, &p, 4);
  }
}

}  // namespace palvoro
