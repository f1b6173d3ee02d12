/*
 * Walks the laid-out glyphs and reports their covered pixels to the caller's function, without
 * clipping, so positions may fall outside the target.
 */
#pragma once
// Template bodies of layout.h.

#include <cmath>

namespace palvoro::text {

template <class Plot>
void for_each_glyph_pixel(FontSystem& fonts, const TextLayout& layout, int x, int y, Plot&& plot) {
  for (const LayoutLine& line : layout.lines) {
    for (const LayoutGlyph& g : line.glyphs) {
      const GlyphImage& img = fonts.glyph(g.face, g.glyph_id, g.size);
      if (img.width <= 0) continue;
      // Image `top` counts upwards from the baseline: with y 100, baseline 14 and top 11, the
      // first row is 103.
      const int gx = x + int(std::lround(g.x)) + img.left;
      const int gy = y + int(std::lround(line.baseline - g.y_offset)) - img.top;
      for (int r = 0; r < img.height; ++r) {
        for (int c = 0; c < img.width; ++c) {
          const std::size_t i = std::size_t(r) * img.width + c;
          const std::uint8_t cov = img.color ? img.data[i * 4 + 3] : img.data[i];
          if (cov > 0) plot(gx + c, gy + r, cov);
        }
      }
    }
  }
}

}  // namespace palvoro::text
