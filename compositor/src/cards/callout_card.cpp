#include "compositor/src/cards/callout_card.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "compositor/src/cards/badges.h"
#include "compositor/src/cards/mark_strokes.h"

namespace palvoro {
namespace {

constexpr std::uint32_t kInkRgb = 0x1E1E1E, kApricotRgb = 0xFF8A5C;

std::string trimmed(std::string_view s) {
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t a = 0, b = s.size();
  while (a < b && white(s[a])) ++a;
  while (b > a && white(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

float fin(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A callout's text size stays within what any output needs (24 px at
// 1080p, at most ten times that on the largest outputs and sizes), so an
// absurd size never asks for a canvas of gigabytes.
constexpr float kMaxCalloutEm = 512;
float em_of(const WordsCard& c) { return std::clamp(fin(c.em, 24), raster::kMinTextSize, kMaxCalloutEm); }

// A card text style; titles and details take key chips and emphasis,
// small labels are upper-cased without chips.
struct Style {
  float size, line_height, spacing;
  std::uint16_t weight;
  bool mono = false, caps = false;
};

PlacedText text_at(text::FontSystem& fonts, const std::string& s, const Style& st, std::optional<float> wrap,
                   float x, float y, std::uint32_t rgb) {
  CardRichStyle rs;
  rs.size = st.size;
  rs.line_height = st.line_height;
  rs.letter_spacing = st.spacing;
  rs.weight = st.weight;
  rs.monospace = st.mono;
  rs.upper = st.caps;
  rs.chips = !st.caps;
  CardRichText rich = raster::layout_rich(fonts, s, rs, wrap);
  PlacedText p;
  p.text = std::move(rich.text);
  p.boxes = std::move(rich.boxes);
  p.base = rich.base_size;
  p.x = x, p.y = y, p.rgb = rgb;
  return p;
}

RichColours rich_colours(const CardPalette& p, std::uint32_t rgb, float opacity) {
  RichColours c;
  c.text = raster::rgb_linear(rgb, opacity);
  c.accent = raster::rgb_linear(p.accent, opacity);
  c.key_fg = raster::rgb_linear(p.key_fg, opacity);
  if (p.accent_bg) c.accent_bg = raster::rgb_linear(*p.accent_bg);
  if (p.accent_line) c.accent_line = raster::rgb_linear(*p.accent_line);
  c.key_bg = raster::rgb_linear(p.key_bg.rgb, float(p.key_bg.alpha) / 255);
  c.key_edge = raster::rgb_linear(p.key_edge.rgb, float(p.key_edge.alpha) / 255);
  c.key_line = raster::rgb_linear(p.key_line.rgb, float(p.key_line.alpha) / 255);
  return c;
}

float width_of(const std::optional<PlacedText>& t) { return t ? t->text.widest : 0.0f; }
float height_of(const std::optional<PlacedText>& t) { return t ? t->text.height : 0.0f; }

bool uses_detail(CalloutLook l) {
  switch (l) {
    case CalloutLook::Label: case CalloutLook::Steps: case CalloutLook::Tooltip: case CalloutLook::Bubble:
    case CalloutLook::Glass: case CalloutLook::Sticky: case CalloutLook::Leader: case CalloutLook::Banner:
      return true;
    default: return false;
  }
}

void all_radii(CalloutLayout& l, float r) { l.radii[0] = l.radii[1] = l.radii[2] = l.radii[3] = r; }

void set_shadow(CalloutLayout& l, float drop, float blur, float opacity) {
  l.drop = drop, l.blur = blur, l.shadow_opacity = opacity;
}

void set_badge(CalloutLayout& l, const CardPalette& p, CardPoint centre, float d, std::uint32_t n) {
  l.badge_kind = p.badge_kind;
  l.badge_rgb = p.badge;
  l.badge_centre = centre;
  l.badge_diameter = d;
  l.badge_number = n;
  l.number_rgb = p.badge_fg;
}

void layout_pill(text::FontSystem& fonts, const WordsCard& c, CalloutLayout& l, float s, float W, float k,
                 float cr, const std::string& title, const std::string& detail) {
  const CalloutLook look = c.look;
  float fx = 0.95f, fy = 0.55f;
  if (look == CalloutLook::Tag) fx = 0.78f, fy = 0.42f;
  else if (look == CalloutLook::Bubble) fx = 1.05f, fy = 0.7f;
  else if (look == CalloutLook::Glass) fx = 1.05f, fy = 0.62f;
  const float padX = fx * s * k, padY = fy * s * k;
  const std::uint16_t weight = look == CalloutLook::Tag ? std::max<std::uint16_t>(700, c.design.weight) : c.design.weight;
  const bool numbered = c.step && (look != CalloutLook::Spotlight || !title.empty());
  const float d = 1.209f * 1.28f * s, b = numbered ? 0.55f * s + d : 0.0f;
  const float M = look == CalloutLook::Bubble ? 15.0f : 40.0f;
  const float tw = std::max(std::min(W - 2 * padX - b, M * s), 4 * s);
  float tx = padX;
  float inset = 0;
  if (numbered) {
    inset = look == CalloutLook::Bubble ? padX : padX * 0.45f;
    tx = inset + 0.55f * s + d;
  }
  l.title = text_at(fonts, title, {s, 1.25f, 0, weight}, tw, tx, padY, c.palette.text);
  if (!detail.empty())
    l.detail = text_at(fonts, detail, {0.8f * s, 1.25f, 0, 500}, tw, tx, padY + height_of(l.title) + 0.12f * s,
                       c.palette.secondary);
  l.width = tx + std::max(width_of(l.title), width_of(l.detail)) + padX;
  l.height = height_of(l.title) + (l.detail ? height_of(l.detail) + 0.12f * s : 0.0f) + 2 * padY;
  if (numbered) set_badge(l, c.palette, {inset + d / 2, l.height / 2}, d, c.step->number);
  const auto r = [&](float a) { return 0.12f * s + (a - 0.12f * s) * cr; };
  if (look == CalloutLook::Tag) {
    all_radii(l, r(0.7f * s));
    l.radii[0] = 0.18f * s;
  } else if (look == CalloutLook::Bubble) {
    all_radii(l, r(1.25f * s));
  } else if (l.height <= 1.25f * s + 2 * padY + 1) {
    all_radii(l, 0.12f * s + (l.height / 2 - 0.12f * s) * cr);
  } else {
    all_radii(l, r(0.95f * s));
  }
  if (look == CalloutLook::Tag) set_shadow(l, 0.25f, 0.6f, 0.25f);
  else if (look == CalloutLook::Bubble) set_shadow(l, 0.4f, 1.0f, 0.18f);
  else if (look == CalloutLook::Glass) set_shadow(l, 0.5f, 1.4f, 0.2f);
  else set_shadow(l, 0.35f, 1.0f, 0.26f);
}

void layout_tooltip(text::FontSystem& fonts, const WordsCard& c, CalloutLayout& l, float s, float W, float k,
                    float cr, const std::string& title, const std::string& detail) {
  const float padX = 0.95f * s * k, padY = 0.75f * s * k;
  const float tw = std::max(std::min(W - 2 * padX, 16 * s), 4 * s);
  float y = padY, inner = 0, row_w = 0;
  if (c.step) {
    const std::string words = std::to_string(c.step->number) + " of " + std::to_string(c.step->count);
    l.label = text_at(fonts, words, {0.62f * s, 1.0f, 0.09f, 500, true, true}, std::nullopt, padX, padY,
                      c.palette.secondary);
    const std::uint32_t n = std::min<std::uint32_t>(c.step->count, 8);
    l.dots = n > 0;
    l.dot_count = n;
    l.dot_current = c.step->number;
    row_w = n > 0 ? float(n - 1) * 0.35f * s + float(n) * 0.55f * s : 0.0f;
    l.dots_y = padY + height_of(l.label) / 2;
    inner = 1.2f * s + width_of(l.label) + row_w;
    y = padY + height_of(l.label) + 0.6f * s;
  }
  l.title = text_at(fonts, title, {s, 1.25f, 0, std::max<std::uint16_t>(700, c.design.weight)}, tw, padX, y,
                    c.palette.text);
  float bottom = y + height_of(l.title);
  if (!detail.empty()) {
    l.detail = text_at(fonts, detail, {0.84f * s, 1.35f, 0, 500}, tw, padX, bottom + 0.25f * s, c.palette.secondary);
    bottom = l.detail->y + height_of(l.detail);
  }
  inner = std::max({inner, width_of(l.title), width_of(l.detail)});
  l.width = inner + 2 * padX;
  l.height = bottom + 0.85f * s * k;
  l.dots_x = l.width - padX - row_w;
  all_radii(l, 0.12f * s + (0.7f * s - 0.12f * s) * cr);
  set_shadow(l, 0.6f, 1.6f, 0.24f);
}

void layout_sticky(text::FontSystem& fonts, const WordsCard& c, CalloutLayout& l, float s, float k, float cr,
                   const std::string& title, const std::string& detail) {
  const float N = std::max(k, 0.8f) * 11.5f * s, t = 1.15f * s;
  float top = t;
  if (c.step || !detail.empty()) {
    float h = 0.62f * s, hx = s;
    if (c.step) {
      const float d = 0.62f * s * 1.5f * 1.55f;
      set_badge(l, c.palette, {s + d / 2, t + d / 2}, d, c.step->number);
      h = d;
      hx = s + d + 0.372f * s;
    }
    if (!detail.empty()) {
      l.label = text_at(fonts, detail, {0.62f * s, 1.0f, 0.1f, 600, true, true}, N - 2 * s - (hx - s), hx, 0,
                        c.palette.secondary);
      l.label->y = t + (h - height_of(l.label)) / 2;
    }
    top = t + h + 0.31f * 1.6f * s;
  }
  l.title = text_at(fonts, title, {s, 1.3f, 0, c.design.weight}, N - 2 * s, s, top, c.palette.text);
  l.width = N;
  l.height = top + height_of(l.title) + 1.05f * s;
  all_radii(l, 0.12f * s);
  l.radii[3] = 0.12f * s + (0.7f * s - 0.12f * s) * cr;
  set_shadow(l, 0.45f, 1.1f, 0.4f);
}

void layout_boxless(text::FontSystem& fonts, const WordsCard& c, CalloutLayout& l, float s, float W,
                    const std::string& title, const std::string& detail) {
  const bool leader = c.look == CalloutLook::Leader;
  const float z = leader ? s : 1.12f * s;
  const Style ts{z, 1.25f, leader ? 0.0f : -0.01f, leader ? std::max<std::uint16_t>(700, c.design.weight)
                                                          : std::uint16_t(800)};
  const float p = 0.2f * s;
  float x = p;
  l.title = text_at(fonts, title, ts, W, x, 0, c.palette.ink);
  if (c.step && (leader || c.look == CalloutLook::Arrow)) {
    const float d = 1.209f * z;
    set_badge(l, c.palette, {p + d / 2, std::min(l.title->text.height, 1.25f * z) / 2}, d, c.step->number);
    x = p + d + 0.45f * s;
    l.title->x = x;
  }
  if (leader && !detail.empty())
    l.detail = text_at(fonts, detail, {0.76f * s, 1.25f, 0, 500}, W, x, height_of(l.title) + 0.1f * s,
                       c.palette.secondary_ink);
  l.width = p + x + std::max(width_of(l.title), width_of(l.detail));
  l.height = height_of(l.title) + (l.detail ? 0.1f * s + height_of(l.detail) : 0.0f) + (leader ? 0.4f * s : 0.0f);
  l.boxless = true;
}

void layout_banner(text::FontSystem& fonts, const WordsCard& c, CalloutLayout& l, float s, float W, float k,
                   float cr, const std::string& title, const std::string& detail) {
  const float left = 0.8f * s * k, top = 0.75f * s * k, bottom = 0.85f * s * k, right = 1.35f * s * k;
  const float tx = left + 0.3f * s + 0.8f * s;
  const float tw = std::max(W - left - right - 0.3f * s - 0.8f * s, 4 * s);
  const CardPalette& p = c.palette;
  const bool dark_solid = p.body_kind == BodyFill::Solid && cards::luminance(p.body) < 0.2;
  const std::uint32_t label_rgb = dark_solid ? kApricotRgb : p.secondary;
  const Style ls{0.62f * s, 1.0f, 0.1f, 500, true, true};
  if (c.step)
    l.label = text_at(fonts, "Step " + std::to_string(c.step->number) + " of " + std::to_string(c.step->count), ls,
                      std::nullopt, tx, top, label_rgb);
  else if (!detail.empty())
    l.label = text_at(fonts, detail, ls, tw, tx, top, label_rgb);
  const float ty = l.label ? top + height_of(l.label) + 0.45f * s : top;
  l.title = text_at(fonts, title, {1.45f * s, 1.1f, -0.015f, 800}, tw, tx, ty, p.text);
  l.width = tx + std::max(width_of(l.title), width_of(l.label)) + right;
  l.height = ty + height_of(l.title) + bottom;
  l.bar = true;
  l.bar_rect = {left, top, 0.3f * s, l.height - top - bottom};
  all_radii(l, 0.12f * s + (0.6f * s - 0.12f * s) * cr);
  set_shadow(l, 0.6f, 1.6f, 0.32f);
}

void layout_frame(text::FontSystem& fonts, const WordsCard& c, CalloutLayout& l, float s, float W, float k,
                  float cr, const std::string& title) {
  const float f = 0.82f * s, padX = 0.65f * f * k, padY = 0.32f * f * k;
  float tx = padX;
  if (c.step) {
    const float d = 1.209f * f;
    l.badge_kind = BodyFill::Solid;
    l.badge_rgb = c.palette.on_accent;
    l.badge_centre = {padX + d / 2, padY + 1.25f * f / 2};
    l.badge_diameter = d;
    l.badge_number = c.step->number;
    l.number_rgb = c.palette.accent;
    tx = padX + d + (title.empty() ? 0.0f : 0.4f * f);
  }
  if (!title.empty())
    l.title = text_at(fonts, title, {f, 1.25f, 0, std::max<std::uint16_t>(700, c.design.weight)}, W, tx, padY,
                      c.palette.on_accent);
  l.width = tx + width_of(l.title) + padX;
  l.height = 2 * padY + std::max(height_of(l.title), 1.25f * f);
  all_radii(l, 0.12f * s + (0.4f * f - 0.12f * s) * cr);
}

}  // namespace

namespace raster {

CalloutLayout layout_callout(text::FontSystem& fonts, const WordsCard& card) {
  CalloutLayout l;
  const float s = em_of(card);
  const float W = std::max(fin(card.max_w, 40 * s), 0.0f);
  const float k = std::clamp(fin(card.design.padding, 1), 0.0f, 8.0f);
  const float cr = std::clamp(fin(card.design.corners, 1), 0.0f, 1.0f);
  const std::string title = trimmed(card.text);
  const std::string detail = uses_detail(card.look) ? trimmed(card.detail) : std::string();
  switch (card.look) {
    case CalloutLook::Tooltip: layout_tooltip(fonts, card, l, s, W, k, cr, title, detail); break;
    case CalloutLook::Sticky: layout_sticky(fonts, card, l, s, k, cr, title, detail); break;
    case CalloutLook::Leader: case CalloutLook::Circle: case CalloutLook::Arrow: case CalloutLook::Underline:
    case CalloutLook::Marker:
      layout_boxless(fonts, card, l, s, W, title, detail);
      break;
    case CalloutLook::Banner: layout_banner(fonts, card, l, s, W, k, cr, title, detail); break;
    case CalloutLook::Frame: layout_frame(fonts, card, l, s, W, k, cr, title); break;
    default: layout_pill(fonts, card, l, s, W, k, cr, title, detail);
  }
  return l;
}

std::pair<float, float> callout_size(text::FontSystem& fonts, const WordsCard& card) {
  const CalloutLayout l = layout_callout(fonts, card);
  return {l.width, l.height};
}

}  // namespace raster

namespace {

struct Paint {
  BodyFill kind = BodyFill::Solid;
  std::uint32_t rgb = 0;
  std::uint8_t alpha = 255;
  LinearColor at(float t) const { return cards::fill_colour_at({kind, rgb, alpha}, t); }
};

Paint body_paint(const CardPalette& p) { return {p.body_kind, p.body, p.body_alpha}; }

void fill_box(CardCanvas& c, const CardRect& r, const float radii[4], const Paint& paint) {
  if (!(r.w > 0) || !(r.h > 0)) return;
  const auto x0 = std::int64_t(std::max(0.0f, std::floor(r.x - 1)));
  const auto x1 = std::int64_t(std::min(float(c.width), std::ceil(r.x + r.w + 1)));
  const auto y0 = std::int64_t(std::max(0.0f, std::floor(r.y - 1)));
  const auto y1 = std::int64_t(std::min(float(c.height), std::ceil(r.y + r.h + 1)));
  for (std::int64_t j = y0; j < y1; ++j) {
    const float py = float(j) + 0.5f;
    const LinearColor col = paint.at((py - r.y) / std::max(r.h, 1.0f));
    for (std::int64_t i = x0; i < x1; ++i) {
      const float a = std::clamp(0.5f - cards::rounded_box_distance({float(i) + 0.5f, py}, r, radii), 0.0f, 1.0f) * col.a;
      if (a > 0) raster::paint(c.at(std::uint64_t(i), std::uint64_t(j)), col.r, col.g, col.b, a);
    }
  }
}

// A band of `width` measured inward from the box's edge.
void band_box(CardCanvas& c, const CardRect& r, const float radii[4], float width, const LinearColor& col) {
  float rr[4];
  for (int q = 0; q < 4; ++q) rr[q] = std::max(radii[q], 0.0f);
  raster::band_round_rect_corners(c, r, rr, width, col);
}

LinearColor tint(const Tint& t, float opacity = 1) { return raster::rgb_linear(t.rgb, float(t.alpha) / 255 * opacity); }

// The colour of a fill where a nub meets the edge.
LinearColor edge_colour(const CardPalette& p, NubSide side) {
  if (p.body_kind == BodyFill::Solid) return raster::rgb_linear(p.body, float(p.body_alpha) / 255);
  const Paint paint = body_paint(p);
  const float t = side == NubSide::Top ? 0.0f : side == NubSide::Bottom ? 1.0f : 0.5f;
  LinearColor c = paint.at(t);
  c.a = 1;
  return c;
}

}  // namespace

namespace cards {
std::vector<CardPoint> bubble_tail_points(const CardRect& box, CardPoint tip, float u, float s) {
  const float hb = 11 * u, inset = 0.3f * s, l = 1.25f * s;
  CardPoint b1, b2, base;
  if (tip.y < box.y || tip.y > box.y + box.h) {
    const float lo = box.x + l + hb, hi = box.x + box.w - l - hb;
    const float cx = lo <= hi ? std::clamp(tip.x, lo, hi) : box.x + box.w / 2;
    const float ey = tip.y > box.y + box.h ? box.y + box.h - inset : box.y + inset;
    b1 = {cx - hb, ey}, b2 = {cx + hb, ey}, base = {cx, ey};
  } else {
    const float lo = box.y + l + hb, hi = box.y + box.h - l - hb;
    const float cy = lo <= hi ? std::clamp(tip.y, lo, hi) : box.y + box.h / 2;
    const float ex = tip.x > box.x + box.w ? box.x + box.w - inset : box.x + inset;
    b1 = {ex, cy - hb}, b2 = {ex, cy + hb}, base = {ex, cy};
  }
  const float q = tip.x - base.x, v = tip.y - base.y;
  const CardPoint M{(base.x + tip.x) / 2, (base.y + tip.y) / 2};
  const CardPoint c1{M.x - 0.1f * q + 0.072f * -v, M.y - 0.1f * v + 0.072f * q};
  const CardPoint c2{M.x + 0.234f * -v, M.y + 0.234f * q};
  std::vector<CardPoint> pts{b1};
  auto quad = [&](CardPoint a, CardPoint c, CardPoint b) {
    for (int i = 1; i <= 10; ++i) {
      const float t = float(i) / 10, m = 1 - t;
      pts.push_back({m * m * a.x + 2 * m * t * c.x + t * t * b.x, m * m * a.y + 2 * m * t * c.y + t * t * b.y});
    }
  };
  quad(b1, c1, tip);
  quad(tip, c2, b2);
  return pts;
}
}  // namespace cards

namespace {

CardImage finish(const CardCanvas& c, CardPoint origin, float w, float h) {
  CardImage img;
  img.pixels = raster::encode_rgba8(c);
  img.width = c.width;
  img.height = c.height;
  img.origin = origin;
  img.box = {origin.x, origin.y, w, h};
  return img;
}

// Glyphs of a laid-out text.
std::uint64_t glyphs(const std::optional<PlacedText>& t) { return t ? raster::glyph_count(t->text) : 0; }

// Largest card side: no frame is larger, and the canvas stays allocatable.
constexpr float kMaxCardSide = 8192;

}  // namespace

namespace raster {

CardImage draw_callout(text::FontSystem& fonts, const WordsCard& card) {
  CalloutLayout l = layout_callout(fonts, card);
  const CardPalette& p = card.palette;
  const float s = em_of(card), u = s / 17;
  const CalloutLook look = card.look;
  if (look == CalloutLook::Tag) {
    const float small = l.radii[0], normal = l.radii[1];
    all_radii(l, normal);
    l.radii[card.corner & 3] = small;
  }
  l.width = std::min(l.width, kMaxCardSide), l.height = std::min(l.height, kMaxCardSide);
  const float shadow = std::clamp(fin(card.design.shadow, 1), 0.0f, 8.0f);
  float m = std::max(1.6f * shadow * l.blur * s + l.drop * s, 11 * u + 2) + 2;
  if (look == CalloutLook::Sticky) m += 0.6f * s + 0.06f * std::max(l.width, l.height);
  float bx0 = -m, by0 = -m, bx1 = l.width + m, by1 = l.height + m;
  std::optional<CardPoint> tail;
  if (card.tail && std::isfinite(card.tail->x) && std::isfinite(card.tail->y)) {
    tail = CardPoint{std::clamp(card.tail->x, -kMaxCardSide, kMaxCardSide),
                     std::clamp(card.tail->y, -kMaxCardSide, kMaxCardSide)};
    bx0 = std::min(bx0, tail->x - 2 * u), by0 = std::min(by0, tail->y - 2 * u);
    bx1 = std::max(bx1, tail->x + 2 * u), by1 = std::max(by1, tail->y + 2 * u);
  }
  CardCanvas c(pixel_count(double(bx1) - bx0), pixel_count(double(by1) - by0));
  const CardPoint o{-bx0, -by0};
  const CardRect box{o.x, o.y, l.width, l.height};
  const float text_opacity = p.hint ? 0.45f : 1.0f;

  if (!l.boxless) {
    if (shadow > 0 && l.shadow_opacity > 0)
      raster::soft_shadow(c, {box.x, box.y + l.drop * s, box.w, box.h}, std::max(l.radii[0], l.radii[2]),
                          shadow * l.blur * s, std::min(shadow * l.shadow_opacity, 0.6f));
    std::vector<CardPoint> tail_pts;
    if (look == CalloutLook::Bubble && tail) {
      tail_pts = cards::bubble_tail_points(box, {o.x + tail->x, o.y + tail->y}, u, s);
      raster::fill_polygon(c, tail_pts, edge_colour(p, NubSide::Top));
    }
    float radii[4];
    for (int q = 0; q < 4; ++q) radii[q] = std::clamp(l.radii[q], 0.0f, std::min(box.w, box.h) / 2);
    if (look == CalloutLook::Frame) {
      const bool apricot = p.accent == kApricotRgb;
      fill_box(c, box, radii, {apricot ? BodyFill::Apricot : BodyFill::Solid, p.accent, 255});
    } else {
      fill_box(c, box, radii, body_paint(p));
    }
    if (look == CalloutLook::Bubble && tail) {
      band_box(c, box, radii, 0.13f * s, tint(p.rim));
      raster::fill_polygon(c, tail_pts, edge_colour(p, NubSide::Top));
      std::vector<CardPoint> sides(tail_pts.begin() + 1, tail_pts.end() - 1);
      raster::stroke_polyline(c, sides, 0.13f * s, tint(p.rim));
    } else if (p.glass) {
      band_box(c, box, radii, 1, tint(p.rim));
      float inner[4];
      for (int q = 0; q < 4; ++q) inner[q] = std::max(radii[0] - 1, 0.0f);
      const bool faint = p.rim.rgb == 0xFFFFFF && p.rim.alpha < 100;
      band_box(c, {box.x + 1, box.y + 1, box.w - 2, box.h - 2}, inner, 1,
               raster::rgb_linear(0xFFFFFF, faint ? 0.108f : 0.3f));
    } else if (look != CalloutLook::Frame && p.edge.alpha != 0) {
      float outer[4];
      for (int q = 0; q < 4; ++q) outer[q] = radii[q] + 1;
      band_box(c, {box.x - 1, box.y - 1, box.w + 2, box.h + 2}, outer, 1, tint(p.edge));
    }
    if (card.nub) {
      const float hb = 9 * u, ht = look == CalloutLook::Tooltip ? 11 * u : 9 * u;
      const NubSide side = card.nub->side;
      const bool horizontal = side == NubSide::Top || side == NubSide::Bottom;
      const float len = horizontal ? box.w : box.h;
      const float a = std::min(std::max(radii[0], 9 * u) + 9 * u, len / 2);
      const float pos = std::isfinite(card.nub->position) ? card.nub->position : 0.5f;
      const float along = std::clamp(pos * len, a, std::max(len - a, a));
      const LinearColor col = edge_colour(p, side);
      switch (side) {
        case NubSide::Top:
          raster::fill_triangle(c, {box.x + along - hb, box.y + 1}, {box.x + along + hb, box.y + 1},
                                {box.x + along, box.y - ht}, col);
          break;
        case NubSide::Bottom:
          raster::fill_triangle(c, {box.x + along - hb, box.y + box.h - 1}, {box.x + along + hb, box.y + box.h - 1},
                                {box.x + along, box.y + box.h + ht}, col);
          break;
        case NubSide::Left:
          raster::fill_triangle(c, {box.x + 1, box.y + along - hb}, {box.x + 1, box.y + along + hb},
                                {box.x - ht, box.y + along}, col);
          break;
        case NubSide::Right:
          raster::fill_triangle(c, {box.x + box.w - 1, box.y + along - hb}, {box.x + box.w - 1, box.y + along + hb},
                                {box.x + box.w + ht, box.y + along}, col);
          break;
      }
    }
    if (l.bar) {
      const CardRect bar{o.x + l.bar_rect.x, o.y + l.bar_rect.y, l.bar_rect.w, l.bar_rect.h};
      const float br = std::min({0.2f * s, bar.w / 2, bar.h / 2});
      if (p.body_kind == BodyFill::Apricot) raster::fill_round_rect(c, bar, br, raster::rgb_linear(kInkRgb));
      else raster::fill_round_rect_vovozez(c, bar, br);
    }
  }
  if (l.badge_kind)
    cards::number_badge(fonts, c, {o.x + l.badge_centre.x, o.y + l.badge_centre.y}, l.badge_diameter,
                        l.badge_number, {*l.badge_kind, l.badge_rgb, 255}, l.number_rgb);
  if (l.label)
    raster::draw_rich(fonts, c, l.label->text, l.label->boxes, l.label->base, o.x + l.label->x, o.y + l.label->y,
                      rich_colours(p, l.label->rgb, text_opacity));
  if (l.dots) {
    const float z = l.title ? l.title->text.style.size : 16.0f;
    for (std::uint32_t i = 0; i < l.dot_count; ++i) {
      const bool current = i + 1 == l.dot_current;
      const LinearColor col = current ? raster::rgb_linear(p.accent) : raster::rgb_linear(p.secondary, 0.35f);
      fill_disc(c, {o.x + l.dots_x + float(i) * 0.9f * z + 0.275f * z, o.y + l.dots_y}, 0.275f * z, col);
    }
  }
  // Typing reveals the title, then the detail.
  std::uint64_t title_n = UINT64_MAX, detail_n = UINT64_MAX;
  const float typed = std::isnan(card.typed) ? 1.0f : card.typed;
  if (typed < 1) {
    const std::uint64_t tg = glyphs(l.title), dg = glyphs(l.detail);
    const auto shown = std::uint64_t(std::llround(double(std::max(typed, 0.0f)) * double(tg + dg)));
    title_n = std::min(shown, tg);
    detail_n = shown - title_n;
  }
  if (l.title)
    raster::draw_rich(fonts, c, l.title->text, l.title->boxes, l.title->base, o.x + l.title->x, o.y + l.title->y,
                      rich_colours(p, l.title->rgb, text_opacity), title_n);
  if (l.detail)
    raster::draw_rich(fonts, c, l.detail->text, l.detail->boxes, l.detail->base, o.x + l.detail->x,
                      o.y + l.detail->y, rich_colours(p, l.detail->rgb, text_opacity), detail_n);

  if (look == CalloutLook::Sticky) {
    const float tw = 3.4f * s + 4, th = s + 4;
    CardCanvas tape(pixel_count(tw), pixel_count(th));
    raster::fill_round_rect(tape, {2, 2, 3.4f * s, s}, 0.5f * s, raster::rgb_linear(0xFFFFFF, 0.55f));
    raster::band_round_rect(tape, {1, 1, 3.4f * s + 2, s + 2}, 0, 1, raster::rgb_linear(0x000000, 0.05f));
    raster::draw_rotated(c, tape, {o.x + l.width / 2, o.y + 0.05f * s}, 0.0523599f, 1);
    CardCanvas turned(c.width, c.height);
    raster::draw_rotated(turned, c, {float(c.width) / 2, float(c.height) / 2}, -0.0436332f, 1);
    c = std::move(turned);
  }
  if (l.boxless) {
    const AlphaPlane wide = raster::blur_alpha(c, 0.32f * s), tight = raster::blur_alpha(c, 0.1f * s);
    const LinearColor h = raster::rgb_linear(p.halo);
    const float ha = float(p.halo_alpha) / 255;
    CardCanvas halo(c.width, c.height);
    for (std::size_t q = 0; q < halo.pixels.size(); ++q) {
      raster::paint(halo.pixels[q], h.r, h.g, h.b, std::min(wide[q] * ha * 1.6f, 1.0f));
      raster::paint(halo.pixels[q], h.r, h.g, h.b, std::min(tight[q] * ha * 2.5f, 1.0f));
    }
    raster::composite(halo, c, 0, 0, 1);
    c = std::move(halo);
  }
  return finish(c, o, l.width, l.height);
}

}  // namespace raster

namespace art {

CardImage draw_tilted_callout(text::FontSystem& fonts, const WordsCard& card, float tilt) {
  CardImage flat = raster::draw_callout(fonts, card);
  if (tilt == 0 || !std::isfinite(tilt)) return flat;
  CardCanvas src(flat.width, flat.height);
  for (std::size_t q = 0; q < src.pixels.size(); ++q) {
    const std::uint8_t* b = &flat.pixels[q * 4];
    const float a = float(b[3]) / 255;
    if (!(a > 0)) continue;
    auto ch = [&](std::uint8_t v) { return raster::to_linear(std::clamp(float(v) / 255 / a, 0.0f, 1.0f)); };
    raster::paint(src.pixels[q], ch(b[0]), ch(b[1]), ch(b[2]), std::min(a, 1.0f));
  }
  const float M = float(std::max(flat.width, flat.height));
  const float nw = std::max(float(flat.width) + 0.16f * M, 1.0f), nh = std::max(float(flat.height) + 0.16f * M, 1.0f);
  CardCanvas out(raster::pixel_count(nw), raster::pixel_count(nh));
  const float th = tilt * std::numbers::pi_v<float> / 180;
  raster::draw_rotated(out, src, {float(out.width) / 2, float(out.height) / 2}, th, 1);
  const float dx = flat.box.x + flat.box.w / 2 - float(flat.width) / 2;
  const float dy = flat.box.y + flat.box.h / 2 - float(flat.height) / 2;
  const float x2 = float(out.width) / 2 + dx * std::cos(th) - dy * std::sin(th);
  const float y2 = float(out.height) / 2 + dy * std::cos(th) + dx * std::sin(th);
  return finish(out, {x2 - flat.box.w / 2, y2 - flat.box.h / 2}, flat.box.w, flat.box.h);
}

}  // namespace art

namespace raster {

CardImage render_card(text::FontSystem& fonts, const OverlayCard& card) {
  if (const auto* line = std::get_if<cards::LineArt>(&card)) return cards::draw_callout_line(*line);
  if (const auto* mark = std::get_if<MarkCard>(&card)) return draw_mark(fonts, mark->mark, mark->k, mark->palette);
  const auto& words = std::get<WordsCard>(card);
  if (words.tilt != 0) return art::draw_tilted_callout(fonts, words, words.tilt);
  return draw_callout(fonts, words);
}

}  // namespace raster
}  // namespace palvoro
