#pragma once
// What the native panels need of a font file beyond shaping: its metrics
// relative to the em and a single code point rasterised from it (icon fonts).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace palvoro::text {

// Face units over units per em (0 counting as 1): ascent positive, descent
// negative, line gap, capital height (none when the face has no OS/2 value).
struct EmMetrics {
  double ascent = 0;
  double descent = 0;
  double line_gap = 0;
  std::optional<double> cap_height;
};

// None when the bytes do not parse as a font.
std::optional<EmMetrics> em_metrics(std::span<const unsigned char> font_bytes);

struct CoverageBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> coverage;  // rows top to bottom
};

// A parsed outline face kept open for many code points.
class OutlineFace {
 public:
  // None when the bytes do not parse; the bytes must outlive the face.
  static std::unique_ptr<OutlineFace> open(std::span<const unsigned char> font_bytes);
  ~OutlineFace();
  OutlineFace(const OutlineFace&) = delete;
  OutlineFace& operator=(const OutlineFace&) = delete;

  // The code point's glyph: its Unicode map entry; for a code 0..0xFF that
  // is missing there, the symbol map's 0xF000 + code when the face has one;
  // else glyph 0 (the missing-glyph shape).
  std::uint32_t glyph_for(char32_t codepoint);
  // The glyph's outline scaled to size_px per em, unhinted, as 8-bit
  // coverage tight to its ink; none when it gives no image.
  std::optional<CoverageBitmap> render(std::uint32_t glyph, double size_px);

 private:
  OutlineFace() = default;
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  bool has_symbol_map_ = false;
};

}  // namespace palvoro::text
