#include "app/src/native/fonts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/src/native/painter.h"
#include "app/src/native/text.h"
#include "platform/src/text/fallback_faces.h"
#include "ui-kit/src/host/embedded_fonts.h"

namespace palvoro::text {

namespace {

// Our own text faces, in the order they are loaded.
constexpr const char* kOwnFaces[] = {"figtree-400", "figtree-500", "figtree-600", "figtree-700", "jbm-400", "jbm-500"};

std::uint32_t quantise_size(double size) {
  const double v = std::round(size * 64);
  if (!(v > 0)) return 0;  // NaN and negatives
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return std::uint32_t(v);
}

std::int32_t quantise_spacing(double spacing) {
  if (std::isnan(spacing)) return 0;
  const double v = std::round(spacing * 64);
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(v);
}

// Each malformed UTF-8 sequence becomes U+FFFF, a character no face has, so
// that it shows as the missing-glyph box instead of vanishing.
std::string boxed_invalid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    if (c < 0x80) n = 1, cp = c;
    else if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (ok && n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok && n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBF";
      ++i;
    }
  }
  return out;
}

}  // namespace

std::size_t LayoutKeyHash::operator()(const LayoutKey& k) const {
  std::size_t h = std::hash<std::string>()(k.text);
  auto mix = [&h](std::uint64_t v) { h ^= std::hash<std::uint64_t>()(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  mix((std::uint64_t(k.monospace) << 8) | k.weight);
  mix(k.size64);
  mix(std::uint32_t(k.spacing64));
  return h;
}

LayoutKey layout_key(std::string_view text, bool monospace, std::uint8_t weight, double size, double spacing) {
  return LayoutKey{std::string(text), monospace, weight, quantise_size(size), quantise_spacing(spacing)};
}

int font_weight(bool monospace, std::uint8_t code) {
  if (monospace) return code % 2 == 1 ? 500 : 400;
  switch (code) {
    case 1: return 500;
    case 2: return 600;
    case 3: return 700;
    default: return 400;
  }
}

double ShapedText::width() const {
  // Pen extents, trailing white space and letter spacing included.
  double w = 0;
  for (const LayoutLine& line : layout.lines) {
    for (const LayoutGlyph& g : line.glyphs) w = std::max(w, double(g.x) + double(g.width) + double(letter_spacing));
  }
  return w;
}

TextContext::TextContext() : fonts_(std::make_unique<FontSystem>()) {
  for (const char* name : kOwnFaces) {
    for (const ui_kit::EmbeddedFont& f : ui_kit::embedded_fonts()) {
      if (std::string_view(f.name) != name) continue;
      fonts_->load_data(std::make_shared<const std::string>(reinterpret_cast<const char*>(f.begin),
                                                            std::size_t(f.end - f.begin)));
    }
  }
  for (const auto& file : platform::fallback_face_files()) fonts_->load_file(file);
  fonts_->set_generic(Generic::SansSerif, "Figtree");
  fonts_->set_generic(Generic::Monospace, "JetBrains Mono");
  fonts_->set_locale("en-US");
}

TextContext& context() {
  thread_local TextContext ctx;
  return ctx;
}

std::shared_ptr<const ShapedText> layout(std::string_view text, bool monospace, std::uint8_t weight, double size,
                                         double letter_spacing) {
  TextContext& ctx = context();
  LayoutKey key = layout_key(text, monospace, weight, size, letter_spacing);
  auto& cache = ctx.cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() > kLayoutCacheLimit) cache.clear();

  const float font_size = std::max(std::isfinite(size) ? float(size) : 0.5f, 0.5f);
  TextAttrs attrs;
  attrs.family = monospace ? "JetBrains Mono" : "Figtree";
  attrs.weight = font_weight(monospace, weight);
  attrs.size = font_size;
  attrs.line_height = 1.4f * font_size;
  const TextSpan span{boxed_invalid_utf8(text), attrs};
  auto shaped = std::make_shared<ShapedText>();
  shaped->layout = layout_text(ctx.fonts(), std::span<const TextSpan>(&span, 1), std::nullopt);
  shaped->size = font_size;
  // Letter spacing is added after every glyph.
  shaped->letter_spacing = std::isfinite(letter_spacing) ? float(letter_spacing) : 0.0f;
  if (shaped->letter_spacing != 0) {
    for (LayoutLine& line : shaped->layout.lines) {
      for (std::size_t i = 0; i < line.glyphs.size(); ++i) line.glyphs[i].x += shaped->letter_spacing * float(i);
    }
  }
  std::shared_ptr<const ShapedText> out = std::move(shaped);
  cache.emplace(std::move(key), out);
  return out;
}

void draw(Painter& p, std::string_view text, bool monospace, std::uint8_t weight, double size_px,
          double letter_spacing_px, Colour colour, double x, double y) {
  const auto shaped = layout(text, monospace, weight, size_px, letter_spacing_px);
  if (shaped->layout.lines.empty()) return;
  FontSystem& fonts = context().fonts();
  const double first = shaped->layout.lines.front().baseline;
  for (const LayoutLine& line : shaped->layout.lines) {
    for (const LayoutGlyph& g : line.glyphs) {
      const GlyphImage& img = fonts.glyph(g.face, g.glyph_id, g.size);
      if (img.width <= 0 || img.height <= 0) continue;
      const double gx = std::round(x + g.x), gy = std::round(y + line.baseline - first - g.y_offset);
      if (!(std::fabs(gx) < 1e9) || !(std::fabs(gy) < 1e9)) continue;
      // Colour glyphs come premultiplied; the blend wants straight colour.
      std::vector<std::uint8_t> straight;
      CoverageImage image{img.data.data(), std::uint32_t(img.width), std::uint32_t(img.height), 0};
      if (img.color) {
        straight = img.data;
        for (std::size_t i = 0; i + 3 < straight.size(); i += 4) {
          const unsigned a = straight[i + 3];
          if (a == 0 || a == 255) continue;
          for (int c = 0; c < 3; ++c) straight[i + c] = std::uint8_t(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
        }
        image = CoverageImage{straight.data(), std::uint32_t(img.width), std::uint32_t(img.height), 2};
      }
      style::blend_coverage(p, image, std::int32_t(gx) + img.left, std::int32_t(gy) - img.top, colour);
    }
  }
}

double measure_width(std::string_view text, bool monospace, std::uint8_t weight, double size, double letter_spacing) {
  if (text.empty()) return 0;
  return layout(text, monospace, weight, size, letter_spacing)->width();
}

}  // namespace palvoro::text
