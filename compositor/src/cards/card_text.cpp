#include "compositor/src/cards/card_text.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"

namespace palvoro::raster {
namespace {

float sane_size(float s) {
  if (std::isnan(s)) return 16;
  return std::clamp(s, kMinTextSize, kMaxTextSize);
}

float sane_factor(float f) {
  if (!std::isfinite(f) || f <= 0) return 1.2f;
  return std::min(f, 100.0f);
}

// Where a line starts: centred text is centred within the wrap width, or
// within the widest line when there is none.
float line_offset(const CardText& t, const text::LayoutLine& line) {
  if (!t.style.centred) return 0;
  const float box = t.wrap_width ? *t.wrap_width : t.widest;
  return (box - line.width) / 2;
}

// Calls f(line, line index, glyph, running index, left x) for every glyph in
// layout order.
template <class F>
void each_glyph(const CardText& t, F&& f) {
  std::uint64_t index = 0, li = 0;
  for (const text::LayoutLine& line : t.layout.lines) {
    const float off = line_offset(t, line);
    for (const text::LayoutGlyph& g : line.glyphs) f(line, li, g, index++, off + g.x);
    ++li;
  }
}

void blend_glyph(text::FontSystem& fonts, CardCanvas& canvas, const text::LayoutLine& line,
                 const text::LayoutGlyph& g, float gx, std::int64_t x, std::int64_t y, const LinearColor& colour) {
  const text::GlyphImage& img = fonts.glyph(g.face, g.glyph_id, g.size);
  if (img.width <= 0 || img.height <= 0) return;
  const std::int64_t ox = x + std::lround(gx) + img.left;
  const std::int64_t oy = y + std::lround(line.baseline - g.y_offset) - img.top;
  const std::int64_t W = std::int64_t(canvas.width), H = std::int64_t(canvas.height);
  for (int r = 0; r < img.height; ++r) {
    const std::int64_t py = oy + r;
    if (py < 0 || py >= H) continue;
    CardPixel* row = canvas.pixels.data() + std::size_t(py) * canvas.width;
    for (int c = 0; c < img.width; ++c) {
      const std::int64_t px = ox + c;
      if (px < 0 || px >= W) continue;
      const std::size_t i = std::size_t(r) * std::size_t(img.width) + std::size_t(c);
      const std::uint8_t m = img.color ? img.data[i * 4 + 3] : img.data[i];
      if (m == 0) continue;
      // Colour glyphs show as a silhouette in the text colour.
      paint(row[px], colour.r, colour.g, colour.b, float(m) / 255.0f * colour.a);
    }
  }
}

bool is_white(std::string_view s) {
  if (s.empty()) return false;
  for (char32_t c : unicode::code_points(s)) {
    if (!unicode::is_white_space(c)) return false;
  }
  return true;
}

}  // namespace

CardText layout_text(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style,
                     std::optional<float> wrap_width, std::optional<std::string> family) {
  CardText t;
  t.style = style;
  t.style.size = sane_size(style.size);
  t.style.line_height = sane_factor(style.line_height);
  if (!std::isfinite(t.style.letter_spacing)) t.style.letter_spacing = 0;
  if (wrap_width && !(*wrap_width >= 0 && std::isfinite(*wrap_width))) wrap_width.reset();
  t.wrap_width = wrap_width;
  text::TextSpan span;
  span.text = std::string(str);
  span.attrs.family = family ? *family : (style.monospace ? kCardMonoFamily : kCardFamily);
  span.attrs.weight = style.weight;
  span.attrs.size = t.style.size;
  span.attrs.line_height = t.style.size * t.style.line_height;
  t.layout = text::layout_text(fonts, std::span<const text::TextSpan>(&span, 1), wrap_width);
  // Letter spacing is added after each glyph of a line.
  if (t.style.letter_spacing != 0) {
    const float step = t.style.letter_spacing * t.style.size;
    for (text::LayoutLine& line : t.layout.lines) {
      float shift = 0;
      for (text::LayoutGlyph& g : line.glyphs) {
        g.x += shift;
        shift += step;
      }
      line.width += shift;
    }
  }
  t.line_count = t.layout.lines.size();
  for (const text::LayoutLine& line : t.layout.lines) t.widest = std::max(t.widest, line.width);
  t.height = t.style.size * t.style.line_height * float(std::max<std::uint64_t>(t.line_count, 1));
  return t;
}

CardText layout_plain(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style,
                      std::optional<float> wrap_width) {
  return layout_text(fonts, str, style, wrap_width);
}

CardText layout_icon(text::FontSystem& fonts, std::string_view glyph, float size, bool filled) {
  CardTextStyle s;
  s.size = size;
  s.line_height = 1.0f;
  return layout_text(fonts, glyph, s, std::nullopt, std::string(filled ? "Phosphor-Fill" : "Phosphor"));
}

std::pair<float, float> measure_text(text::FontSystem& fonts, std::string_view str, const CardTextStyle& style) {
  const CardText t = layout_text(fonts, str, style, std::nullopt);
  return {t.widest, t.height};
}

void draw_text(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, float x, float y,
               const LinearColor& colour) {
  draw_text_range(fonts, canvas, t, {x, y}, colour, 0, UINT64_MAX);
}

void draw_text_range(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, CardPoint at,
                     const LinearColor& colour, std::uint64_t from, std::uint64_t to) {
  if (from >= to || !(colour.a > 0)) return;
  const std::int64_t x = to_pixel(at.x), y = to_pixel(at.y);
  each_glyph(t, [&](const text::LayoutLine& line, std::uint64_t, const text::LayoutGlyph& g, std::uint64_t i,
                    float gx) {
    if (i >= from && i < to) blend_glyph(fonts, canvas, line, g, gx, x, y, colour);
  });
}

void draw_text_filtered(text::FontSystem& fonts, CardCanvas& canvas, const CardText& t, float x, float y,
                        const LinearColor& colour, const WordFilter& keep) {
  const std::int64_t px = to_pixel(x), py = to_pixel(y);
  std::uint64_t word = 0;
  bool in_word = false;
  std::uint64_t current_line = 0;
  each_glyph(t, [&](const text::LayoutLine& line, std::uint64_t li, const text::LayoutGlyph& g, std::uint64_t,
                    float gx) {
    if (li != current_line) {
      if (in_word) ++word;
      in_word = false;
      current_line = li;
    }
    if (g.blank || is_white(std::string_view(t.layout.text).substr(g.start, g.end - g.start))) {
      if (in_word) ++word;
      in_word = false;
      return;
    }
    in_word = true;
    if (keep && keep(li, word)) blend_glyph(fonts, canvas, line, g, gx, px, py, colour);
  });
}

std::vector<CardBox> word_boxes(const CardText& t) {
  std::vector<CardBox> out;
  std::uint64_t li = 0;
  for (const text::LayoutLine& line : t.layout.lines) {
    const float off = line_offset(t, line);
    bool open = false;
    float left = 0, right = 0;
    auto close = [&] {
      if (open) out.push_back({left, line.top, std::max(right - left, 1.0f), line.height, li});
      open = false;
    };
    for (const text::LayoutGlyph& g : line.glyphs) {
      if (g.blank || is_white(std::string_view(t.layout.text).substr(g.start, g.end - g.start))) {
        close();
        continue;
      }
      const float gx = off + g.x;
      if (!open) left = gx, right = gx + g.width, open = true;
      left = std::min(left, gx);
      right = std::max(right, gx + g.width);
    }
    close();
    ++li;
  }
  return out;
}

std::vector<CardBox> glyph_boxes(const CardText& t) {
  std::vector<CardBox> out;
  each_glyph(t, [&](const text::LayoutLine& line, std::uint64_t li, const text::LayoutGlyph& g, std::uint64_t,
                    float gx) { out.push_back({gx, line.top, std::max(g.width, 1.0f), line.height, li}); });
  return out;
}

std::uint64_t glyph_count(const CardText& t) {
  std::uint64_t n = 0;
  for (const text::LayoutLine& line : t.layout.lines) n += line.glyphs.size();
  return n;
}

}  // namespace palvoro::raster
