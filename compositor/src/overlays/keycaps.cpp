/*
 * Lays out a row of keycaps, or the typed text with its caret, and paints it on the CPU. The
 * render function first turns the content into items with measured widths, sizes the canvas from
 * their sum, then paints from back to front: shadow, plate, items. Each drawn pixel passes through
 * one blend function, so the canvas stays linear and premultiplied until the last loop encodes it
 * to bytes. Measuring and drawing text use the same layout helper, which is why widths planned in
 * the first step still fit in the second.
 */
#include "compositor/src/overlays/keycaps.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"
#include "compositor/src/text/layout.h"

namespace palvoro::keycaps {

namespace {

struct Rgba {
  float r, g, b, a;
};

// Theme colours are written as sRGB bytes but blended in linear light, so they are decoded first:
// byte 128 becomes about 0.216, not 0.5.
float to_linear(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

// Alpha is coverage, not light, so it skips the curve. Bits above the low 24 of v are ignored.
Rgba hex(std::uint32_t v, float alpha = 1) {
  return {to_linear(float((v >> 16) & 255) / 255), to_linear(float((v >> 8) & 255) / 255),
          to_linear(float(v & 255) / 255), alpha};
}

struct Theme {
  Rgba plate;
  Rgba plate_ring;
  float shadow;
  Rgba base, face_top, face_bottom, key_ring, highlight, label, count, caret;
};

Theme theme_of(KeycapTheme t) {
  if (t == KeycapTheme::Light) {
    return {hex(0xFFFFFF, 0.78f), hex(0x000000, 0.08f), 0.22f,          hex(0xC9CCD3), hex(0xFFFFFF),
            hex(0xF0F1F4),        hex(0x000000, 0.1f),  hex(0xFFFFFF, 0.9f), hex(0x15171C), hex(0x6C7380),
            hex(0x7C6CFF)};
  }
  return {hex(0x15171C, 0.88f), hex(0xFFFFFF, 0.12f), 0.38f,           hex(0x0E0F12), hex(0x2B303B),
          hex(0x1C1F26),        hex(0xFFFFFF, 0.1f),  hex(0xFFFFFF, 0.14f), hex(0xECEEF2), hex(0xA1A7B3),
          hex(0x7C6CFF)};
}

// Source-over with a straight (not premultiplied) colour onto premultiplied pixels: white at a =
// 0.5 on an empty pixel stores 0.5 in all four floats. Pixels outside the canvas are dropped here,
// so text may overhang it. Writing the test as !(a > 0) rejects NaN as well as zero.
void over(KeycapCanvas& c, int x, int y, float r, float g, float b, float a) {
  if (x < 0 || y < 0 || x >= c.width || y >= c.height || !(a > 0)) return;
  float* p = &c.px[(std::size_t(y) * c.width + x) * 4];
  p[0] = p[0] * (1 - a) + r * a;
  p[1] = p[1] * (1 - a) + g * a;
  p[2] = p[2] * (1 - a) + b * a;
  p[3] = p[3] * (1 - a) + a;
}

// Signed distance to the outline: negative inside, zero on the edge, positive outside. For a 10 x
// 10 box with radius 2, the centre gives qx = qy = -3 and so -3 + 0 - 2 = -5, five pixels in.
float rrect_distance(float px, float py, float x, float y, float w, float h, float radius) {
  const float qx = std::abs(px - (x + w / 2)) - w / 2 + radius;
  const float qy = std::abs(py - (y + h / 2)) - h / 2 + radius;
  return std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) - radius;
}

// Fill (ring = false) or one-pixel ring of a rounded rectangle; `colour_at`
// gives the colour for a row (gradients) and `strength_at` scales alpha.
template <class ColourAt, class StrengthAt>
void shape(KeycapCanvas& c, float x, float y, float w, float h, float radius, bool ring, ColourAt colour_at,
           StrengthAt strength_at) {
  const int grow = ring ? 1 : 0;
  // The loop is limited to the box and the canvas; a ring looks one pixel further out for its soft
  // outer edge.
  const int x0 = std::max(0, int(std::floor(x)) - grow), x1 = std::min(c.width, int(std::ceil(x + w)) + grow);
  const int y0 = std::max(0, int(std::floor(y)) - grow), y1 = std::min(c.height, int(std::ceil(y + h)) + grow);
  for (int py = y0; py < y1; ++py) {
    // Colour and strength are asked for once per row, at the pixel centre, so gradients can run
    // only vertically.
    const Rgba col = colour_at(py + 0.5f);
    const float strength = strength_at(py + 0.5f);
    for (int px = x0; px < x1; ++px) {
      const float d = rrect_distance(px + 0.5f, py + 0.5f, x, y, w, h, radius);
      float cov = std::clamp(0.5f - d, 0.0f, 1.0f);
      // Taking away the same shape shrunk by one pixel leaves a line just inside the edge: d =
      // -0.5 gives full coverage, d = 0 gives half, d = -1.5 gives none.
      if (ring) cov -= std::clamp(-0.5f - d, 0.0f, 1.0f);
      const float a = std::min(cov * col.a * strength, 1.0f);
      over(c, px, py, col.r, col.g, col.b, a);
    }
  }
}

void fill(KeycapCanvas& c, float x, float y, float w, float h, float radius, Rgba col) {
  shape(c, x, y, w, h, radius, false, [&](float) { return col; }, [](float) { return 1.0f; });
}
void ring(KeycapCanvas& c, float x, float y, float w, float h, float radius, Rgba col) {
  shape(c, x, y, w, h, radius, true, [&](float) { return col; }, [](float) { return 1.0f; });
}

text::TextLayout line_of(OverlayTextRenderer& r, std::string_view s, float size) {
  text::TextSpan span;
  span.text = std::string(s);
  span.attrs.family = r.text_family();
  span.attrs.weight = 500;
  span.attrs.size = size;
  span.attrs.line_height = 1.2f * size;
  return text::layout_text(*r.fonts, std::span<const text::TextSpan>(&span, 1), std::nullopt);
}

// The inverse of to_linear, rounded to a byte: 0.5 becomes 188. Clamping first keeps the byte
// conversion in range.
std::uint8_t encode(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  const float e = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
  return std::uint8_t(std::lround(e * 255));
}

}  // namespace

// Takes the rightmost glyph edge over all lines, not that of the last glyph, so glyph order
// doesn't matter. Text without glyphs measures 0.
float measure_text(OverlayTextRenderer& r, std::string_view s, float size) {
  float w = 0;
  for (const auto& l : line_of(r, s, size).lines) {
    float right = 0;
    for (const auto& g : l.glyphs) right = std::max(right, g.x + g.width);
    w = std::max(w, right);
  }
  return w;
}

void draw_text(OverlayTextRenderer& r, KeycapCanvas& c, std::string_view s, float size, float cx, float cy,
               const float colour[4]) {
  const text::TextLayout l = line_of(r, s, size);
  float width = 0;
  for (const auto& line : l.lines) {
    for (const auto& g : line.glyphs) width = std::max(width, g.x + g.width);
  }
  // The origin snaps to whole pixels. The caret position in render repeats this rounding, so the
  // two must change together.
  const int left = int(std::lround(cx - width / 2));
  // A line is 1.2 times the font size high, so starting 0.6 times the size above cy centres it: 12
  // px up for a 20 px font.
  const int top = int(std::lround(cy - 0.6f * size));
  text::for_each_glyph_pixel(*r.fonts, l, left, top, [&](int x, int y, std::uint8_t cov) {
    over(c, x, y, colour[0], colour[1], colour[2], cov / 255.0f * colour[3]);
  });
}

KeycapImage render(OverlayTextRenderer& r, const shortcuts::Content& content, KeycapTheme theme_kind, float size) {
  const Theme th = theme_of(theme_kind);
  // Sizes below 8 are raised to 8, and the main measures are rounded to whole pixels so edges stay
  // sharp. With size 64, pad is 13, gap is 10 and margin is 50.
  const float S = std::round(std::max(size, 8.0f));
  const float pad = std::round(0.2f * S), gap = std::round(0.16f * S), spread = 0.35f * S;
  const float margin = std::ceil(2.2f * spread);

  struct ItemSpec {
    enum Kind { Key, Count, Typed } kind;
    std::string text;
    float font;
    float width;
  };
  std::vector<ItemSpec> items;
  if (content.typing) {
    const float f = 0.46f * S;
    // The minimum width of 1.5 S leaves a visible field for the caret when little or nothing has
    // been typed.
    items.push_back({ItemSpec::Typed, content.text, f,
                     std::max(std::ceil(measure_text(r, content.text, f)) + 0.5f * S, 1.5f * S)});
  } else {
    for (const std::string& label : content.labels) {
      // Counts scalars rather than bytes, so a multi-byte symbol still gets the square cap and
      // larger font. Longer words get a smaller font and a cap that widens with the text but stays
      // at least S wide.
      if (unicode::count_scalars(label) == 1) {
        items.push_back({ItemSpec::Key, label, 0.44f * S, S});
      } else {
        const float f = 0.32f * S;
        items.push_back({ItemSpec::Key, label, f, std::round(std::max(measure_text(r, label, f) + 0.6f * S, S))});
      }
    }
    // A single press shows no count; the multiplication sign appears from two presses on.
    if (content.count >= 2) {
      const std::string t = "\u00D7" + std::to_string(content.count);
      const float f = 0.32f * S * 1.1f;
      items.push_back({ItemSpec::Count, t, f, std::ceil(measure_text(r, t, f)) + 0.5f * gap});
    }
  }
  // Two square caps at S = 64 give 26 + 128 + 10 = 164. The painting loop advances by the same
  // widths and gap, so a change here must be made there too.
  float plate_w = 2 * pad;
  for (const ItemSpec& it : items) plate_w += it.width;
  // No items: the plate is the padding alone, never narrower.
  if (items.size() > 1) plate_w += float(items.size() - 1) * gap;
  const float plate_h = S + 2 * pad;

  KeycapCanvas c;
  c.width = int(std::ceil(2 * margin + plate_w));
  // The extra 0.1 S makes room for the shadow, which sits that much lower than the plate.
  c.height = int(std::ceil(2 * margin + plate_h + 0.1f * S));
  c.px.assign(std::size_t(c.width) * c.height * 4, 0.0f);
  const float radius = std::min({2 * pad, plate_w / 2, plate_h / 2});

  // Soft shadow of the plate moved down by 0.1 S.
  {
    const float sy = margin + 0.1f * S, reach = 3 * spread;
    const int x0 = std::max(0, int(std::floor(margin - reach))), x1 = std::min(c.width, int(std::ceil(margin + plate_w + reach)));
    const int y0 = std::max(0, int(std::floor(sy - reach))), y1 = std::min(c.height, int(std::ceil(sy + plate_h + reach)));
    const float k = 1.702f / std::max(spread / 2, 0.5f);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const float d = rrect_distance(x + 0.5f, y + 0.5f, margin, sy, plate_w, plate_h, radius);
        if (d > reach) continue;
        // Logistic falloff: half of th.shadow on the outline, nearly all of it deep inside, fading
        // towards zero outside. At the canvas edge, about 2.2 spreads out, it is down to roughly
        // 0.0002, so cutting it there doesn't show.
        const float a = th.shadow / (1 + std::exp(k * d));
        if (a > 0.0001f) over(c, x, y, 0, 0, 0, a);
      }
    }
  }
  // Painted after the shadow, which therefore still darkens the translucent plate from below.
  fill(c, margin, margin, plate_w, plate_h, radius, th.plate);
  ring(c, margin, margin, plate_w, plate_h, radius, th.plate_ring);

  float x = margin + pad;
  const float top = margin + pad;
  for (const ItemSpec& it : items) {
    if (it.kind == ItemSpec::Key) {
      const float w = it.width;
      // The base covers the full cap height and the face drawn next is shorter by depth, so a
      // strip of base stays visible below it. At S = 64 the strip is 4.48 px.
      fill(c, x, top, w, S, std::min({pad, w / 2, S / 2}), th.base);
      const float depth = std::max(0.07f * S, 1.5f);
      const float fh = S - depth;
      shape(
          c, x, top, w, fh, std::min({pad, w / 2, fh / 2}), false,
          [&](float row) {
            // The power of 0.8 moves the gradient towards the bottom colour early: halfway down, t
            // is already about 0.57.
            const float t = std::pow(std::clamp((row - top) / fh, 0.0f, 1.0f), 0.8f);
            return Rgba{th.face_top.r + t * (th.face_bottom.r - th.face_top.r),
                        th.face_top.g + t * (th.face_bottom.g - th.face_top.g),
                        th.face_top.b + t * (th.face_bottom.b - th.face_top.b), 1};
          },
          [](float) { return 1.0f; });
      ring(c, x, top, w, S, pad, th.key_ring);
      // The highlight follows the face's outline and fades from the top edge to nothing at 1.2
      // pads down, as if lit from above.
      shape(
          c, x, top, w, fh, pad, true, [&](float) { return th.highlight; },
          [&](float row) { return std::clamp(1 - (row - top) / (1.2f * std::max(pad, 1.0f)), 0.0f, 1.0f); });
      const float col[4] = {th.label.r, th.label.g, th.label.b, th.label.a};
      // Centred on the face, not on the whole cap, so the label sits slightly above the cap's
      // middle.
      draw_text(r, c, it.text, it.font, x + w / 2, top + fh / 2, col);
    } else if (it.kind == ItemSpec::Count) {
      const float col[4] = {th.count.r, th.count.g, th.count.b, th.count.a};
      draw_text(r, c, it.text, it.font, x + it.width / 2, top + S / 2, col);
    } else {
      const float col[4] = {th.label.r, th.label.g, th.label.b, th.label.a};
      // The text moves left a little to make room for the caret on its right.
      const float cx = x + it.width / 2 - 0.06f * S;
      draw_text(r, c, it.text, it.font, cx, top + S / 2, col);
      const float tw = measure_text(r, it.text, it.font);
      const float cw = std::max(0.05f * S, 1.5f), ch = 0.52f * S;
      // Starts from the rounded left edge that draw_text uses, so the distance between text and
      // caret doesn't jitter as the text grows.
      const float caret_x = std::round(cx - tw / 2) + tw + 0.08f * S;
      fill(c, caret_x, top + S / 2 - ch / 2, cw, ch, std::min(cw / 2, ch / 2), th.caret);
    }
    x += it.width + gap;
  }

  KeycapImage img;
  img.width = std::uint32_t(c.width);
  img.height = std::uint32_t(c.height);
  img.margin = margin;
  img.plate_width = plate_w;
  img.plate_height = plate_h;
  img.pixels.resize(std::size_t(c.width) * c.height * 4);
  // Colours are encoded while still premultiplied; a reader that wants straight colour must decode
  // before dividing by alpha. Alpha itself is stored without the curve.
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = encode(c.px[i]);
    img.pixels[i + 1] = encode(c.px[i + 1]);
    img.pixels[i + 2] = encode(c.px[i + 2]);
    img.pixels[i + 3] = std::uint8_t(std::lround(std::clamp(c.px[i + 3], 0.0f, 1.0f) * 255));
  }
  return img;
}

// The sprite is discarded; the renderer that drew it is what the caller gets. The count is 2
// because render skips the count text below that.
OverlayTextRenderer warm_up(float size, KeycapTheme theme) {
  OverlayTextRenderer r = overlay_fonts::create();
  shortcuts::Content sample;
  sample.labels = {"\u2318", "\u21E7", "A"};
  sample.count = 2;
  render(r, sample, theme, size);
  return r;
}

}  // namespace palvoro::keycaps
