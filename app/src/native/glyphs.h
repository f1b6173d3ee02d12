#pragma once
// Icon glyphs of the program's icon fonts (regular and filled), rasterised
// by code point into 8-bit coverage masks and cached per thread by code
// point, set and size in 1/16 pixels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace palvoro::glyph {

struct IconKey {
  std::uint32_t codepoint = 0;
  bool filled = false;
  std::uint32_t size16 = 0;  // round(size × 16), clamped to the u32 range
  friend bool operator==(const IconKey&, const IconKey&) = default;
};

IconKey icon_key(char32_t codepoint, bool filled, double size_px);

// One byte of coverage a pixel, rows top to bottom, tight to the ink.
struct IconMask {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> coverage;
};

inline constexpr std::size_t kIconCacheLimit = 512;

// Null when the icon face cannot be parsed or the glyph gives no image. A
// code point the face lacks is drawn as its missing-glyph shape; a symbol
// font's code 0x00..0xFF is looked up at 0xF000 + code.
std::shared_ptr<const IconMask> icon_mask(char32_t codepoint, bool filled, double size_px);
// How many entries this thread's icon cache holds.
std::size_t icon_cache_size();

}  // namespace palvoro::glyph
