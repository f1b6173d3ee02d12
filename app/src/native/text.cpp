#include "app/src/native/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "app/src/native/fonts.h"
#include "app/src/native/glyphs.h"
#include "compositor/src/cards/pixmap8.h"
#include "compositor/src/text/face_probe.h"
#include "ui-kit/src/host/embedded_fonts.h"

namespace palvoro {

namespace {

bool is_mono(std::uint8_t family) { return family == Font::kMono; }

const char* face_name(std::uint8_t family, std::uint8_t weight) {
  if (is_mono(family)) return weight % 2 == 1 ? "jbm-500" : "jbm-400";
  switch (weight) {
    case 1: return "figtree-500";
    case 2: return "figtree-600";
    case 3: return "figtree-700";
    default: return "figtree-400";
  }
}

// One character of UTF-8: its length in bytes (a malformed byte counts as a
// character of its own) and its code point (U+FFFD when malformed).
struct Utf8Char {
  std::size_t len = 1;
  char32_t cp = 0xFFFD;
};

Utf8Char next_char(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  char32_t cp = 0;
  if (c < 0x80) return {1, c};
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return {};
  if (i + n > s.size()) return {};
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (t & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return {};
  }
  return {n, cp};
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::int32_t clamp_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(v);
}

constexpr double kKeycapFontSize = 11;

}  // namespace

double Font::ascent() const { return style::font_metrics(family, weight).ascent * size; }
double Font::descent() const { return style::font_metrics(family, weight).descent * size; }
double Font::line_gap() const { return style::font_metrics(family, weight).line_gap * size; }
double Font::cap_height() const { return style::font_metrics(family, weight).cap_height * size; }
double Font::line_height() const {
  const FontMetrics m = style::font_metrics(family, weight);
  return size * (m.ascent - m.descent + m.line_gap);
}

namespace style {

FontMetrics font_metrics(std::uint8_t family, std::uint8_t weight) {
  thread_local std::map<std::pair<std::uint8_t, std::uint8_t>, FontMetrics> cache;
  const auto key = std::pair{family, weight};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  FontMetrics m;  // the stand-in values when the face does not parse
  const std::string_view name = face_name(family, weight);
  for (const ui_kit::EmbeddedFont& f : ui_kit::embedded_fonts()) {
    if (std::string_view(f.name) != name) continue;
    if (auto em = text::em_metrics({f.begin, std::size_t(f.end - f.begin)})) {
      m.ascent = em->ascent;
      m.descent = em->descent;
      m.line_gap = em->line_gap;
      m.cap_height = em->cap_height.value_or(0.7);
    }
    break;
  }
  cache.emplace(key, m);
  return m;
}

TextSize measure_text(std::string_view text, const Font& font) {
  return {text::measure_width(text, is_mono(font.family), font.weight, font.size, 0), font.line_height()};
}

double draw_text(Painter& p, std::string_view text, const Font& font, Colour colour, double x, double y,
                 TextAlign align, double letter_spacing) {
  const bool mono = is_mono(font.family);
  const double width = text::measure_width(text, mono, font.weight, font.size, letter_spacing);
  if (colour_a(colour) == 0 || text.empty()) return width;
  const double left = align == kAlignLeft ? x : (align == kAlignCentre ? x - width / 2 : x - width);
  const double baseline = y + font_metrics(font.family, font.weight).cap_height * font.size / 2;
  const double s = p.scale();
  text::draw(p, text, mono, font.weight, font.size * s, letter_spacing * s, colour, left * s, baseline * s);
  return width;
}

double draw_text_ellipsized(Painter& p, std::string_view text, const Font& font, Colour colour, double x, double y,
                            double max_width) {
  return draw_text(p, style_common::ellipsize(text, font, max_width), font, colour, x, y, kAlignLeft, 0);
}

void draw_glyph(Painter& p, std::string_view text, double size, std::uint8_t icon_set, Colour colour, double cx,
                double cy) {
  if (text.empty()) return;
  const Utf8Char c = next_char(text, 0);
  const double s = p.scale();
  const auto mask = glyph::icon_mask(c.cp, icon_set != 0, size * s);
  if (!mask) return;
  const std::int32_t dx = clamp_i32(std::round(cx * s - double(mask->width) / 2));
  const std::int32_t dy = clamp_i32(std::round(cy * s - double(mask->height) / 2));
  blend_coverage(p, CoverageImage{mask->coverage.data(), mask->width, mask->height, 0}, dx, dy, colour);
}

double draw_keycaps(Painter& p, std::span<const std::string> keys, double x, double y, Colour text_colour,
                    Colour cap_colour) {
  const Font font = Font::sans(kKeycapFontSize, Font::kMedium);
  const double start = x;
  for (const std::string& key : keys) {
    const double w = measure_text(key, font).width;
    const double g = std::max(w + 8, 18.0);
    fill_round_rect(p, Rect{x, y - 9, g, 18}, 4, cap_colour);
    draw_text(p, key, font, text_colour, x + g / 2, y, kAlignCentre, 0);
    x += g + 3;
  }
  // No keys take no room (not minus the gap).
  return std::max(x - start - 3, 0.0);
}

void blend_coverage(Painter& p, const CoverageImage& image, std::int32_t dx, std::int32_t dy, Colour colour) {
  if (!image.data || image.width == 0 || image.height == 0) return;
  const StraightColour sc = to_straight(colour);
  Pixmap& layer = p.top_layer();
  const ClipMask* clip = p.top_clip();
  const std::int64_t W = layer.width, H = layer.height;
  const std::size_t stride = image.kind == 0 ? 1 : 4;
  // Only the rows and columns that land inside the layer.
  const std::int64_t i0 = std::max<std::int64_t>(0, -std::int64_t(dx));
  const std::int64_t j0 = std::max<std::int64_t>(0, -std::int64_t(dy));
  const std::int64_t i1 = std::min<std::int64_t>(image.width, W - dx);
  const std::int64_t j1 = std::min<std::int64_t>(image.height, H - dy);
  for (std::int64_t j = j0; j < j1; ++j) {
    const std::int64_t y = dy + j;
    for (std::int64_t i = i0; i < i1; ++i) {
      const std::int64_t x = dx + i;
      const std::uint8_t* src = image.data + (std::size_t(j) * image.width + std::size_t(i)) * stride;
      std::uint32_t v, r = sc.r, g = sc.g, b = sc.b;
      if (image.kind == 0) {
        v = src[0];
      } else if (image.kind == 1) {
        v = (std::uint32_t(src[0]) + src[1] + src[2]) / 3;
      } else {
        v = src[3], r = src[0], g = src[1], b = src[2];
      }
      std::uint32_t c = cards::div255(sc.a * v);
      const std::size_t at = std::size_t(y) * std::size_t(W) + std::size_t(x);
      if (clip) c = cards::div255(c * (*clip)[at]);
      if (c == 0) continue;
      cards::blend_straight(layer.pixels.data() + at * 4, r, g, b, c);
    }
  }
}

}  // namespace style

namespace style_common {

std::string ellipsize(std::string_view text, const Font& font, double max_width) {
  if (style::measure_text(text, font).width <= max_width) return std::string(text);
  // Character boundaries (end offsets) and code points.
  std::vector<std::size_t> ends;
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = next_char(text, i);
    i += c.len;
    ends.push_back(i);
    cps.push_back(c.cp);
  }
  for (std::size_t n = ends.size(); n >= 1; --n) {
    std::size_t k = n;
    while (k > 0 && is_white_space(cps[k - 1])) --k;
    std::string candidate(text.substr(0, k == 0 ? 0 : ends[k - 1]));
    candidate += "\xE2\x80\xA6";
    if (style::measure_text(candidate, font).width <= max_width) return candidate;
  }
  return "\xE2\x80\xA6";
}

double keycaps_width(std::span<const std::string> keys) {
  const Font font = Font::sans(kKeycapFontSize, Font::kMedium);
  double w = 0;
  for (const std::string& key : keys) w += std::max(style::measure_text(key, font).width + 8, 18.0) + 3;
  return std::max(w - 3, 0.0);
}

}  // namespace style_common
}  // namespace palvoro
