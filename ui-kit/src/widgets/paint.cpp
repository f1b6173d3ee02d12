/*
 * Colour arithmetic, interaction animations and small painting helpers that widgets draw with.
 * Colours hold premultiplied channels, so code that changes brightness or reads hue divides alpha
 * out first and multiplies it back where it returns a colour. Interaction turns a widget's state
 * into eased 0..1 amounts, which blend and mix_color turn into colours. Text is placed by the
 * middle of its capitals or by its ink, then rounded to whole points.
 */
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/salted_id.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace palvoro::ui_kit {

namespace {

// The cast drops the fraction, so callers that want rounding add 0.5 or round first.
std::uint8_t clamp_byte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// Computes c * a / 255 to the nearest integer without dividing: 128 * 128 gives 64, and an alpha
// of 255 leaves c unchanged.
std::uint8_t mul_exact(std::uint8_t c, std::uint8_t a) {
  unsigned v = unsigned(c) * a;
  return std::uint8_t((v + 128 + ((v + 128) >> 8)) >> 8);
}

// Radii, blurs and offsets become whole numbers in 0..255; a value that isn't finite becomes 0.
float radius_byte(float r) { return std::clamp(std::round(std::isfinite(r) ? r : 0), 0.0f, 255.0f); }

}  // namespace

// Mixes the stored channels, alpha included, so premultiplied inputs give a premultiplied result.
// A t that isn't finite counts as 0.
Color mix_color(Color a, Color b, float t) {
  t = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f);
  // Most widgets at rest mix by 0 or 1: the ends are the colours themselves.
  if (t == 0) return a;
  if (t == 1) return b;
  // Adding a half before the floor rounds to nearest: 10 to 20 at 0.25 is 12.5, which becomes 13.
  auto m = [t](std::uint8_t x, std::uint8_t y) { return clamp_byte(std::floor((1 - t) * x + t * y + 0.5f)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Moves the straight colour a fifth of the way to white and keeps alpha. At alpha 128 a stored 64
// is 128 straight, rises to 153 and is stored as 77. Alpha 0 returns early, which also avoids
// dividing by it.
Color lighten(Color c) {
  if (c.a == 0) return {};
  auto un = [&](std::uint8_t v) {
    return c.a == 255 ? v : clamp_byte(float(v) * 255.0f / float(c.a) + 0.5f);
  };
  auto up = [](std::uint8_t v) { return clamp_byte(float(v) + (255.0f - float(v)) * 0.2f + 0.5f); };
  Color s{up(un(c.r)), up(un(c.g)), up(un(c.b)), c.a};
  if (c.a == 255) return s;
  return {mul_exact(s.r, c.a), mul_exact(s.g, c.a), mul_exact(s.b, c.a), c.a};
}

Color premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return {};
  if (a == 255) return {r, g, b, 255};
  return {mul_exact(r, a), mul_exact(g, a), mul_exact(b, a), a};
}

// Hue comes out as a fraction of a turn, so pure green is 2 / 6. Saturation and value are taken
// from the straight colour.
Hsva to_hsva(Color c) {
  auto un = [&](std::uint8_t v) -> float {
    if (c.a == 0 || c.a == 255) return v;
    return std::floor(std::clamp(float(v) * 255.0f / float(c.a) + 0.5f, 0.0f, 255.0f));
  };
  float r = un(c.r) / 255, g = un(c.g) / 255, b = un(c.b) / 255;
  float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  // Channel differences up to this size count as grey: the hue keeps its default, and a black
  // maximum gives saturation 0 instead of a division by zero.
  constexpr float eps = 1.0f / 8388608.0f;
  Hsva out;
  if (d > eps) {
    if (mx == r) {
      // fmod keeps the sign, so hues between magenta and red come out negative and are moved up by
      // 6.
      float h = std::fmod((g - b) / d, 6.0f);
      if (h < 0) h += 6;
      out.h = h / 6;
    } else if (mx == g) {
      out.h = ((b - r) / d + 2) / 6;
    } else {
      out.h = ((r - g) / d + 4) / 6;
    }
  }
  out.s = mx <= eps ? 0 : d / mx;
  out.v = mx;
  out.a = float(c.a) / 255;
  return out;
}

// Returns 48 * 48 opaque colours row by row: value falls from 1 to 0 downwards, saturation rises
// from 0 to 1 rightwards.
std::vector<Color> hsv_square(float hue) {
  // Hue wraps rather than clamps, so 1.25 becomes 0.25 and -0.25 becomes 0.75.
  float h = std::isfinite(hue) ? std::fmod(hue, 1.0f) : 0;
  if (h < 0) h += 1;
  // Adding 1 to a tiny negative hue can round to exactly 1, and the modulo brings sector 6 back to
  // 0. Hue 0.25 gives sector 1 with f = 0.5, whose full corner is (128, 255, 0).
  int i = int(std::floor(6 * h)) % 6;
  float f = 6 * h - std::floor(6 * h);
  std::vector<Color> out;
  out.reserve(48 * 48);
  auto byte = [](float x) { return clamp_byte(std::round(x * 255)); };
  for (int j = 0; j < 48; ++j) {
    float v = 1 - float(j) / 47;
    for (int k = 0; k < 48; ++k) {
      float s = float(k) / 47;
      float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
      float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
      out.push_back({byte(rgb[i][0]), byte(rgb[i][1]), byte(rgb[i][2]), 255});
    }
  }
  return out;
}

// Press is mixed last, so a full press shows press_color whatever the hover amount.
Color Interaction::blend(Color base, Color hover_color, Color press_color) const {
  return mix_color(mix_color(base, hover_color, hover), press_color, press);
}

float animate_value(Ui& ui, Id id, float target, float duration) { return ui.host().animate_value(id, target, duration); }

float animate_bool_eased(Ui& ui, Id id, bool target, float duration) { return ui.host().animate_bool(id, target, duration); }

Interaction interaction(Ui& ui, Id id, bool enabled, bool hovered, bool pressed, bool focused) {
  Interaction i;
  i.enabled = enabled;
  // The three animations' ids come from the widget's by a cheap mix rather
  // than by hashing a text for each of them every frame.
  i.hover = animate_bool_eased(ui, salted_id(id, kHoverSalt), hovered && enabled, 0.12f);
  // Each amount needs its own salt, or the animations would share one state. Disabling a widget
  // turns the targets off, so the amounts ease out instead of jumping.
  i.press = animate_bool_eased(ui, salted_id(id, 0x70726573), pressed && enabled, 0.072f);
  i.focus = animate_bool_eased(ui, salted_id(id, 0x666f6375), focused && enabled, 0.15f);
  return i;
}

Interaction interaction_for(Ui& ui, const Response& r) {
  return interaction(ui, r.id, r.enabled, r.hovered, r.held, r.has_focus);
}

// Despite the name, this is the distance from the top of the text to the middle of a capital H.
// Subtracting it from a centre line gives the top at which capitals look centred.
float cap_height(const Ui& ui, FontChoice f) {
  ImFont* font = ui.host().toolkit_font(f);
  if (!font || font->FontSize <= 0) return f.size * 0.5f;
  const ImFontGlyph* g = font->FindGlyphNoFallback('H');
  float scale = f.size / font->FontSize;
  // With FontSize 20 and an H from 4 to 18, size 10 gives 11 * 0.5 = 5.5. A font without a usable
  // H falls back to half the size.
  if (g && g->X1 > g->X0 && g->Y1 > g->Y0) return (g->Y0 + g->Y1) * 0.5f * scale;
  return f.size * 0.5f;
}

Vec2 text_pos(const Ui& ui, float width, FontChoice f, float x, float y, int align) {
  float xx = align == 0 ? x : align == 1 ? x - width / 2 : x - width;
  return {std::round(xx), std::round(y - cap_height(ui, f))};
}

Galley layout_text_in(Host& host, std::string_view text, FontChoice font) {
  TextLayout l = TextLayout::single(std::string(text), font, Color{});
  return layout_galley(host, l);
}

Galley layout_text(const Ui& ui, std::string_view text, FontChoice font) { return layout_text_in(ui.host(), text, font); }

// Here y is the middle of the capitals, and align places x at the left edge (0), the centre (1) or
// the right edge. The layout carries a default colour and the real one is passed when drawing, so
// a recoloured label needs no other layout.
Rect paint_text(Ui& ui, std::string_view text, FontChoice font, Color color, float x, float y, int align) {
  // Labels are painted every frame with the same words: laid out once.
  const std::shared_ptr<const Galley> laid = cached_galley(ui.host(), TextLayout::single(std::string(text), font, Color{}));
  const Galley& g = *laid;
  float w = g.size.x, h = g.size.y;
  float xx = align == 0 ? x : align == 1 ? x - w / 2 : x - w;
  float yy = y - cap_height(ui, font);
  // Whole points, halves away from zero.
  xx = std::round(xx);
  yy = std::round(yy);
  // Empty text draws nothing but still returns a rectangle of line height, so callers can place
  // the next item from its edge.
  if (text.empty()) return Rect::from_size({xx, yy}, {0, h});
  ui.galley({xx, yy}, g, color);
  return Rect::from_size({xx, yy}, {w, h});
}

Rect paint_text_centered(Ui& ui, std::string_view glyphs, float cx, float cy, float size, Color color, bool filled) {
  // Text families carry the outline icons as a fallback; the filled ones
  // have a family of their own.
  // Icon code points (the private-use area) come from the icon family itself:
  // the text faces before it in the fallback list carry private-use glyphs
  // of their own.
  bool icons_only = !glyphs.empty();
  // Steps through the UTF-8 by lead byte and stops at the first character that isn't an icon.
  // Accepted lead bytes start three-byte sequences, hence the step of 3.
  for (std::size_t i = 0; i < glyphs.size();) {
    unsigned char c = static_cast<unsigned char>(glyphs[i]);
    bool pua = c == 0xEE || c == 0xEF;  // U+E000..U+FFFF lead bytes
    if (c == 0xEF && i + 1 < glyphs.size()) pua = static_cast<unsigned char>(glyphs[i + 1]) < 0xA4;  // below U+F900
    if (!pua) {
      icons_only = false;
      break;
    }
    i += 3;
  }
  FontChoice f{filled ? FontFamily::IconsFill : icons_only ? FontFamily::Icons : FontFamily::Proportional, size};
  Vec2 line = ui.measure_text(glyphs, f);
  if (glyphs.empty()) return {{cx, cy - line.y / 2}, {cx, cy + line.y / 2}};
  Rect ink = ui.ink_bounds(glyphs, f);
  // Text without ink, such as spaces, is centred by its line box.
  if (!(ink.width() > 0 && ink.height() > 0)) ink = {{0, 0}, line};
  // Ink from 1 to 9 centred on 50 puts the origin at 45, so uneven side bearings don't shift the
  // icon.
  Vec2 p{std::round(cx - (ink.min.x + ink.max.x) / 2), std::round(cy - (ink.min.y + ink.max.y) / 2)};
  ui.text(p, glyphs, f, color);
  return {{ink.min.x + p.x, ink.min.y + p.y}, {ink.max.x + p.x, ink.max.y + p.y}};
}

void paint_rounded_rect(Ui& ui, Rect rect, float radius, Color fill, const Color* border) {
  ui.rect(rect, radius_byte(radius), fill, border ? 1.0f : 0.0f, border ? *border : Color{});
}

// The downward offset also goes through radius_byte, so a negative dy becomes 0.
void paint_shadow(Ui& ui, Rect rect, float radius, float dy, float blur, Color color) {
  ui.shadow(rect, radius_byte(radius), radius_byte(blur), {0, radius_byte(dy)}, color);
}

void paint_hairline(Ui& ui, Rect rect, float inset, Color color) {
  // Capping the inset at half the width keeps the ends from crossing: width 30 with inset 20
  // leaves a line of no length.
  float e = std::min(rect.width() / 2, inset);
  ui.line({rect.min.x + e, rect.min.y + 0.5f}, {rect.max.x - e, rect.min.y + 0.5f}, 1, color);
}

void paint_focus_ring(Ui& ui, Rect rect, float radius, float strength, const Palette& p) {
  // Written as a negation so that a NaN strength also draws nothing.
  if (!(strength > 0)) return;
  // A 2-point stroke centred on the grown edge: from 1 to 3 points outside.
  // Our strokes lie inside their rectangle, so the rectangle grows by 3.
  Rect ring = rect.expand(3);
  // The corner grows with the rectangle: radius 6 becomes 9 on an edge moved out by 3.
  ui.stroke_rect(ring, std::min(radius_byte(radius) + 2, 255.0f) + 1, 2, p.focus.scaled(strength));
}

void separator(Ui& ui) {
  Color c = theme(ui).hairline;
  Rect r = ui.allocate({0, 9});
  // A layout that grants no width would leave only a stub, so the line is stretched to the right
  // edge of the available area.
  if (r.width() <= 0) r.max.x = std::max(r.max.x, ui.max_rect().max.x);
  float mid = (r.min.y + r.max.y) / 2;
  ui.line({r.min.x - 4, mid}, {r.max.x + 4, mid}, 1, c);
}

}  // namespace palvoro::ui_kit
