#pragma once
// Line layout on our font system: spans of text with attributes are itemised
// by direction (ICU bidi), script and font (fallback by character), shaped
// with HarfBuzz, broken into lines at ICU line-break opportunities (inside a
// segment only when it alone is wider than the line) and put in visual order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compositor/src/text/font_system.h"

namespace palvoro::text {

struct TextAttrs {
  std::string family = "sans-serif";
  int weight = 400;
  bool italic = false;
  float size = 16;         // px
  float line_height = 20;  // px
  std::uint64_t metadata = 0;
};

struct TextSpan {
  std::string text;
  TextAttrs attrs;
};

struct LayoutGlyph {
  std::size_t face = 0;
  std::uint32_t glyph_id = 0;
  float x = 0;         // pen position from the line's left, px
  float y_offset = 0;  // px, positive up
  float width = 0;     // advance, px
  float size = 0;      // font size, px
  std::size_t start = 0;  // byte range in the laid-out text
  std::size_t end = 0;
  std::uint64_t metadata = 0;
  bool blank = false;  // the source text is white space only
};

struct LayoutLine {
  float top = 0;
  float height = 0;
  float baseline = 0;  // from the layout's top
  float width = 0;     // advance width without trailing white space
  std::vector<LayoutGlyph> glyphs;  // visual order, left to right
};

struct TextLayout {
  std::string text;
  std::vector<LayoutLine> lines;
};

// No wrap width: one line per paragraph.
TextLayout layout_text(FontSystem& fonts, std::span<const TextSpan> spans, std::optional<float> wrap_width);

// Draws every glyph of the layout at (x, y) (the layout's top-left) by
// calling `plot(px, py, coverage)` for each glyph pixel with coverage above
// 0; colour glyphs give their alpha as coverage.
template <class Plot>
void for_each_glyph_pixel(FontSystem& fonts, const TextLayout& layout, int x, int y, Plot&& plot);

}  // namespace palvoro::text

#include "compositor/src/text/layout_inl.h"
