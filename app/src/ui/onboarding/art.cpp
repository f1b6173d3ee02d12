#include "app/src/ui/onboarding/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/src/ui/onboarding/text.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding::art {

using ui_kit::Color;
using ui_kit::Filter;
using ui_kit::font;
using ui_kit::Galley;
using ui_kit::Host;
using ui_kit::Id;
using ui_kit::lighten;
using ui_kit::make_id;
using ui_kit::MeshVertex;
using ui_kit::mix_color;
using ui_kit::paint_convex;
using ui_kit::paint_mesh;
using ui_kit::paint_play_mark;
using ui_kit::paint_shadow;
using ui_kit::paint_text;
using ui_kit::paint_texture;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::TextLayout;
using ui_kit::Texture;
using ui_kit::theme;
using ui_kit::Ui;
using ui_kit::Vec2;
using ui_kit::Wrap;

namespace {

constexpr float kTwoPi = 6.28318530718f;

Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

Color scale_channels(Color c, float f) {
  auto s = [&](std::uint8_t v) { return std::uint8_t(std::clamp(float(v) * f + 0.5f, 0.0f, 255.0f)); };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

std::uint64_t mix_hash(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}

std::uint64_t float_bits(float f) {
  std::uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

std::uint64_t color_bits(Color c) {
  return std::uint64_t(c.r) << 24 | std::uint64_t(c.g) << 16 | std::uint64_t(c.b) << 8 | c.a;
}

// A rectangle whose top corners are rounded and whose bottom corners are
// square, for opaque fills.
void fill_top_rounded(Ui& ui, Rect r, float radius, Color fill) {
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  ui.fill_rect(r, radius, fill);
  ui.fill_rect({{r.min.x, r.min.y + radius}, r.max}, 0, fill);
}

}  // namespace

bool animating(const Ui& ui) { return ui.host().animation_time() > 0; }

constexpr double kSceneFrameSeconds = 1.0 / 24;

float smoothstep(float e0, float e1, float x) {
  float s = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return s * s * (3 - 2 * s);
}

std::vector<Color> radial_image(float cx, float cy, float rx, float ry, Color inner, Color outer) {
  std::vector<Color> px(std::size_t(kRadialWidth) * kRadialHeight);
  for (int r = 0; r < kRadialHeight; ++r)
    for (int c = 0; c < kRadialWidth; ++c) {
      float x = (float(c) + 0.5f) / kRadialWidth, y = (float(r) + 0.5f) / kRadialHeight;
      float d = std::hypot((x - cx) / rx, (y - cy) / ry);
      px[std::size_t(r) * kRadialWidth + std::size_t(c)] = mix_color(inner, outer, smoothstep(0, 1, d));
    }
  return px;
}

namespace {

// Premultiplied colours as the straight RGBA bytes of a picture.
std::vector<std::uint8_t> picture_bytes(const std::vector<Color>& px) {
  std::vector<std::uint8_t> out(px.size() * 4);
  for (std::size_t i = 0; i < px.size(); ++i) {
    const std::uint32_t c = ui_kit::to_draw_color(px[i]);
    for (int k = 0; k < 4; ++k) out[i * 4 + std::size_t(k)] = std::uint8_t(c >> (8 * k));
  }
  return out;
}

}  // namespace

namespace {

constexpr int kCornerSegments = 8;
constexpr int kRingPoints = 4 * (kCornerSegments + 1);

// The corner centres of a rectangle rounded by `r`: top right, bottom right,
// bottom left, top left.
std::array<Vec2, 4> corner_centres(Rect rect, float r) {
  return {Vec2{rect.max.x - r, rect.min.y + r}, Vec2{rect.max.x - r, rect.max.y - r},
          Vec2{rect.min.x + r, rect.max.y - r}, Vec2{rect.min.x + r, rect.min.y + r}};
}

// The outline `reach` out from the corner centres: each corner's arc in
// `kCornerSegments` steps, clockwise from the top right's start.
void add_outline(const std::array<Vec2, 4>& centres, float reach, const std::function<void(Vec2)>& add) {
  reach = std::max(0.0f, reach);
  for (int corner = 0; corner < 4; ++corner)
    for (int i = 0; i <= kCornerSegments; ++i) {
      const float a = (float(corner) - 1 + float(i) / kCornerSegments) * kTwoPi / 4;
      add({centres[std::size_t(corner)].x + reach * std::cos(a), centres[std::size_t(corner)].y + reach * std::sin(a)});
    }
}

// `outer` without `hole`, as at most four bands (the whole of `outer` when
// they do not overlap).
std::vector<Rect> bands_around(Rect outer, Rect hole) {
  const Rect h = hole.intersect(outer);
  if (!(h.width() > 0 && h.height() > 0)) return {outer};
  std::vector<Rect> out;
  for (Rect band : {Rect{outer.min, {outer.max.x, h.min.y}}, Rect{{outer.min.x, h.max.y}, outer.max},
                    Rect{{outer.min.x, h.min.y}, {h.min.x, h.max.y}}, Rect{{h.max.x, h.min.y}, {outer.max.x, h.max.y}}})
    if (band.width() > 0 && band.height() > 0) out.push_back(band);
  return out;
}

// Fills the inside of the outline whose points start at `first` (made by
// `add_outline` around `centres`), without `hole`: fans from each arc to its
// centre, then the rectangle of the centres in bands around the hole.
void fill_outline(std::uint32_t first, const std::array<Vec2, 4>& centres, Rect hole,
                  const std::function<std::uint32_t(Vec2)>& add, std::vector<std::uint32_t>& idx) {
  std::array<std::uint32_t, 4> c;
  for (std::size_t k = 0; k < 4; ++k) c[k] = add(centres[k]);
  for (std::uint32_t i = 0; i < kRingPoints; ++i) {
    const std::uint32_t j = (i + 1) % kRingPoints;
    const std::uint32_t ci = c[i / (kCornerSegments + 1)], cj = c[j / (kCornerSegments + 1)];
    idx.insert(idx.end(), {first + i, first + j, ci});
    if (ci != cj) idx.insert(idx.end(), {first + j, cj, ci});
  }
  for (const Rect& q : bands_around({centres[3], centres[1]}, hole)) {
    const std::uint32_t a = add(q.min), b = add({q.max.x, q.min.y}), d = add(q.max), e = add({q.min.x, q.max.y});
    idx.insert(idx.end(), {a, b, d, a, d, e});
  }
}

}  // namespace

void paint_radial(Ui& ui, Rect rect, float corner, float cx, float cy, float rx, float ry, Color inner, Color outer,
                  Rect covered) {
  std::uint64_t h = 0;
  for (float f : {cx, cy, rx, ry}) h = mix_hash(h, float_bits(f));
  h = mix_hash(mix_hash(h, color_bits(inner)), color_bits(outer));
  // A picture the window keeps: one textured quad a frame, its texels
  // stretched as the kit's own images are, between texel centres.
  char name[40];
  std::snprintf(name, sizeof name, "onboarding-radial-%016llx", static_cast<unsigned long long>(h));
  Id id = ui_kit::picture_id(name);
  if (!ui_kit::find_picture(ui.host(), id))
    id = ui_kit::set_picture(ui.host(), name, kRadialWidth, kRadialHeight,
                             picture_bytes(radial_image(cx, cy, rx, ry, inner, outer)));
  if (!(rect.width() > 0 && rect.height() > 0) || !std::isfinite(rect.min.x) || !std::isfinite(rect.max.y)) return;
  if (ui.opacity() < 1) covered = {};
  const float r = std::min(std::floor(std::clamp(corner, 0.0f, 255.0f)), std::min(rect.width(), rect.height()) / 2);
  const std::array<Vec2, 4> centres = corner_centres(rect, r);
  std::vector<ui_kit::PictureVertex> v;
  std::vector<std::uint32_t> idx;
  auto add = [&](Vec2 p) {
    v.push_back({p, {(p.x - rect.min.x) / rect.width(), (p.y - rect.min.y) / rect.height()}});
    return std::uint32_t(v.size() - 1);
  };
  add_outline(centres, r, add);
  fill_outline(0, centres, covered, add, idx);
  ui_kit::paint_picture(ui, id, v, idx);
}

std::vector<Vec2> lens_polygon(Vec2 bc, float br, Vec2 ac, float ar) {
  constexpr int kSegments = 64;
  std::vector<Vec2> poly;
  poly.reserve(kSegments);
  for (int i = 0; i < kSegments; ++i) {
    float a = float(i) / kSegments * kTwoPi;
    poly.push_back({ac.x + ar * std::cos(a), ac.y + ar * std::sin(a)});
  }
  float rb = br - 0.5f;
  std::vector<Vec2> clip;
  for (int i = 0; i < kSegments; ++i) {
    float a = float(i) / kSegments * kTwoPi;
    clip.push_back({bc.x + rb * std::cos(a), bc.y + rb * std::sin(a)});
  }
  // Sutherland–Hodgman against each edge of B (counter-clockwise in
  // y-down coordinates means the inside lies to the right of each edge).
  for (int i = 0; i < kSegments && poly.size() >= 3; ++i) {
    Vec2 e0 = clip[std::size_t(i)], e1 = clip[std::size_t((i + 1) % kSegments)];
    auto side = [&](Vec2 p) { return (e1.x - e0.x) * (p.y - e0.y) - (e1.y - e0.y) * (p.x - e0.x); };
    std::vector<Vec2> out;
    for (std::size_t k = 0; k < poly.size(); ++k) {
      Vec2 p = poly[k], q = poly[(k + 1) % poly.size()];
      float sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        float t = sp / (sp - sq);
        out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
      }
    }
    poly = std::move(out);
  }
  if (poly.size() < 3) poly.clear();
  return poly;
}

void paint_lens(Ui& ui, Vec2 bc, float br, Vec2 ac, float ar, Color color) {
  std::vector<Vec2> poly = lens_polygon(bc, br, ac, ar);
  if (poly.size() >= 3) paint_convex(ui, poly, color);
}

std::vector<Vec2> rounded_outline(Rect rect, float radius) {
  float r = std::max(0.0f, std::min({radius, rect.width() / 2, rect.height() / 2}));
  const Vec2 centres[4] = {{rect.max.x - r, rect.min.y + r},
                           {rect.max.x - r, rect.max.y - r},
                           {rect.min.x + r, rect.max.y - r},
                           {rect.min.x + r, rect.min.y + r}};
  std::vector<Vec2> pts;
  for (int corner = 0; corner < 4; ++corner) {
    float start = -90.0f + 90.0f * float(corner);
    for (int i = 0; i < 7; ++i) {
      float a = (start + 15.0f * float(i)) * kTwoPi / 360.0f;
      pts.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
    }
  }
  pts.push_back(pts.front());
  return pts;
}

void paint_dashed_outline(Ui& ui, Rect rect, float radius, float width, Color color) {
  std::vector<Vec2> path = rounded_outline(rect, radius);
  constexpr float kDash = 4, kGap = 3;
  float along = 0;  // distance into the current dash-gap period
  std::vector<Vec2> dash;
  bool drawing = true;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    Vec2 a = path[i], b = path[i + 1];
    float len = std::hypot(b.x - a.x, b.y - a.y);
    float pos = 0;
    while (pos < len) {
      float limit = drawing ? kDash : kGap;
      float step = std::min(len - pos, limit - along);
      Vec2 p0{a.x + (b.x - a.x) * pos / len, a.y + (b.y - a.y) * pos / len};
      Vec2 p1{a.x + (b.x - a.x) * (pos + step) / len, a.y + (b.y - a.y) * (pos + step) / len};
      if (drawing) {
        if (dash.empty()) dash.push_back(p0);
        dash.push_back(p1);
      }
      pos += step;
      along += step;
      if (along >= limit - 1e-4f) {
        if (drawing && dash.size() >= 2) ui.polyline(dash, width, color);
        dash.clear();
        drawing = !drawing;
        along = 0;
      }
    }
  }
  if (drawing && dash.size() >= 2) ui.polyline(dash, width, color);
}

void paint_soft_shadow(Ui& ui, Rect rect, float radius, float dy, float blur, Color color, Rect covered) {
  if (ui.opacity() < 1) covered = {};
  const auto whole = [](float v) { return std::clamp(std::round(std::isfinite(v) ? v : 0), 0.0f, 255.0f); };
  blur = std::min(whole(blur), 64.0f);
  const float shift = whole(dy);
  const Rect S{{rect.min.x, rect.min.y + shift}, {rect.max.x, rect.max.y + shift}};
  if (!(S.width() > 2 && S.height() > 2) || !std::isfinite(S.min.x) || !std::isfinite(S.max.y)) return;
  const int steps = std::clamp(int(std::ceil(blur / 2)), 1, 8);
  const Color layer = color.scaled(1.0f / float(steps));
  const float alpha = float(layer.a) / 255;
  if (!(alpha > 0)) return;
  // k layers over one another: one layer of their combined coverage.
  auto stacked = [&](int k) {
    const float a = 1 - std::pow(1 - alpha, float(k));
    auto c = [&](std::uint8_t v) { return std::uint8_t(std::clamp(std::round(float(v) * a / alpha), 0.0f, 255.0f)); };
    return Color{c(layer.r), c(layer.g), c(layer.b), std::uint8_t(std::clamp(std::round(255 * a), 0.0f, 255.0f))};
  };
  const float r = std::clamp(whole(radius), 0.0f, std::min(S.width(), S.height()) / 2 - 1);
  // Every ring follows the same corner centres and angles, so that rings
  // join in quads; each layer's edge is the one-point smoothing ramp the
  // layer itself would have.
  const std::array<Vec2, 4> centres = corner_centres(S, r);
  std::vector<MeshVertex> v;
  std::vector<std::uint32_t> idx;
  auto join = [&](std::uint32_t inner, std::uint32_t outer) {
    for (std::uint32_t i = 0; i < kRingPoints; ++i) {
      const std::uint32_t j = (i + 1) % kRingPoints;
      idx.insert(idx.end(), {inner + i, outer + i, outer + j, inner + i, outer + j, inner + j});
    }
  };
  const float spacing = blur * 0.5f / float(steps);
  for (int i = 1; i <= steps; ++i) {
    const float grow = spacing * float(i);
    const auto inner = std::uint32_t(v.size());
    Color c = stacked(steps - i + 1);
    add_outline(centres, r + grow - 0.5f, [&](Vec2 p) { v.push_back({p, c}); });
    if (i > 1) join(inner - kRingPoints, inner);
    c = stacked(steps - i);
    add_outline(centres, r + grow + 0.5f, [&](Vec2 p) { v.push_back({p, c}); });
    join(inner, inner + kRingPoints);
  }
  // Inside the first ring (the first points), as dark as all layers.
  const Color full = stacked(steps);
  fill_outline(0, centres, covered, [&](Vec2 p) {
    v.push_back({p, full});
    return std::uint32_t(v.size() - 1);
  }, idx);
  paint_mesh(ui, v, idx);
}

namespace {

// The straight colour a vertex of `c` carries, channels 0..1.
std::array<float, 4> straight(Color c) {
  const std::uint32_t d = ui_kit::to_draw_color(c);
  return {float(d & 0xFF) / 255, float(d >> 8 & 0xFF) / 255, float(d >> 16 & 0xFF) / 255, float(d >> 24) / 255};
}

// Over `dst` as the window blends a fragment of straight colour `s`.
void blend_over(std::array<float, 3>& dst, const std::array<float, 4>& s) {
  for (int k = 0; k < 3; ++k) dst[std::size_t(k)] = dst[std::size_t(k)] * (1 - s[3]) + s[std::size_t(k)] * s[3];
}

}  // namespace

std::vector<Color> backdrop_image(int width, int height, Color base, Color accent, bool dark) {
  if (width <= 0 || height <= 0) return {};
  const float w = float(width), h = float(height);
  // The glow: rings at fifths of its radii whose colours fade out, mixed
  // linearly between rings as the triangles between them would.
  const Color glow = scale_channels(accent, dark ? 0.24f : 0.18f);
  constexpr float kStrength[6] = {1.0f, 0.86f, 0.58f, 0.30f, 0.10f, 0.0f};
  std::array<std::array<float, 4>, 6> rings;
  for (std::size_t k = 0; k < 6; ++k)
    rings[k] = straight(k == 0 ? glow : k == 5 ? Color{} : scale_channels(glow, kStrength[k]));
  const float gx = w / 2, gy = 0.30f * h, grx = 0.56f * w, gry = 0.46f * h;
  const std::array<float, 4> under = straight(base);
  std::vector<std::array<float, 3>> px(std::size_t(width) * std::size_t(height), {under[0], under[1], under[2]});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float d = std::hypot((float(x) + 0.5f - gx) / grx, (float(y) + 0.5f - gy) / gry) * 5;
      if (!(d < 5)) continue;
      const auto k = std::size_t(d);
      const float t = d - float(k);
      std::array<float, 4> c;
      for (std::size_t n = 0; n < 4; ++n) c[n] = rings[k][n] + (rings[k + 1][n] - rings[k][n]) * t;
      blend_over(px[std::size_t(y) * std::size_t(width) + std::size_t(x)], c);
    }
  // The dots: a soft diamond each, its colour fading to nothing at 1.5
  // points from the centre, on a 22-point grid that fades away from the
  // upper middle.
  if (width >= 11) {
    const float mx = w / 2, my = 0.4f * h, reach = 0.55f * std::max(w, h);
    constexpr float kDotRadius = 1.5f;
    for (float y = 11; y < h; y += 22)
      for (float x = 11; x < w; x += 22) {
        const float a = std::clamp(1 - std::hypot(x - mx, y - my) / reach, 0.0f, 1.0f);
        if (a <= 0.02f) continue;
        auto byte = [](float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
        const Color c = dark ? rgba(byte(40 * a * a), byte(40 * a * a), byte(40 * a * a), byte(40 * a * a))
                             : rgba(0, 0, 0, byte(30 * a * a));
        const std::array<float, 4> centre = straight(c);
        for (int py = int(y - kDotRadius); py <= int(y + kDotRadius); ++py)
          for (int px_ = int(x - kDotRadius); px_ <= int(x + kDotRadius); ++px_) {
            if (px_ < 0 || py < 0 || px_ >= width || py >= height) continue;
            const float f = 1 - (std::fabs(float(px_) + 0.5f - x) + std::fabs(float(py) + 0.5f - y)) / kDotRadius;
            if (!(f > 0)) continue;
            blend_over(px[std::size_t(py) * std::size_t(width) + std::size_t(px_)],
                       {centre[0] * f, centre[1] * f, centre[2] * f, centre[3] * f});
          }
      }
  }
  std::vector<Color> out(px.size());
  for (std::size_t i = 0; i < px.size(); ++i) {
    auto b = [](float v) { return std::uint8_t(std::clamp(std::round(v * 255), 0.0f, 255.0f)); };
    out[i] = Color::rgb(std::uint32_t(b(px[i][0])) << 16 | std::uint32_t(b(px[i][1])) << 8 | b(px[i][2]));
  }
  return out;
}

void paint_backdrop(Ui& ui, Rect rect, Rect covered) {
  Palette p = theme(ui);
  const int w = int(std::round(rect.width())), h = int(std::round(rect.height()));
  if (w <= 0 || h <= 0) return;
  // The same picture every frame for one size and look: the window keeps
  // it, and a frame paints it as one quad.
  struct Made {
    int w = 0, h = 0;
    Color base, accent;
    bool dark = false;
    Id id = 0;
  };
  Made& made = ui.host().get_or<Made>(make_id("onboarding-backdrop"), Made{});
  if (!made.id || made.w != w || made.h != h || !(made.base == p.window_bg) || !(made.accent == p.accent) ||
      made.dark != p.dark || !ui_kit::find_picture(ui.host(), made.id)) {
    made = Made{w, h, p.window_bg, p.accent, p.dark,
                ui_kit::set_picture(ui.host(), "onboarding-backdrop", w, h,
                                    picture_bytes(backdrop_image(w, h, p.window_bg, p.accent, p.dark)))};
  }
  for (const Rect& band : bands_around(rect, ui.opacity() < 1 ? Rect{} : covered)) {
    auto uv = [&](Vec2 q) { return Vec2{(q.x - rect.min.x) / rect.width(), (q.y - rect.min.y) / rect.height()}; };
    ui_kit::paint_picture(ui, made.id, band, uv(band.min), uv(band.max));
  }
}

Rect welcome_art_cover(Rect rect) { return {{rect.min.x + 16, rect.min.y + 1}, {rect.max.x - 16, rect.max.y - 1}}; }

namespace {

// Where the welcome scene's window is at this frame.
struct SceneWindow {
  float p = 0.5f;  // the moment in the loop, 0..1
  float z = 0;     // how far it zoomed in, 0..1
  float s = 1;     // its scale
  Vec2 button;     // the button's centre
  Rect window;
  float radius = 10;
  // What the opaque window hides: one point in from its edges, above its
  // bottom corners (nothing while the scene fades).
  Rect opaque;
};

SceneWindow scene_window(const Ui& ui, Rect rect) {
  SceneWindow sw;
  if (animating(ui)) {
    const double t = ui.host().time();
    sw.p = float(t / 7 - std::floor(t / 7));
  }
  // 1. The view zooms in on the button and back out.
  sw.z = smoothstep(0.22f, 0.36f, sw.p) * (1 - smoothstep(0.70f, 0.86f, sw.p));
  sw.s = 1 + 0.5f * sw.z;
  sw.button = {rect.min.x + 248 - 18 * sw.z, rect.min.y + 154 + 26 * sw.z};
  sw.window = {{sw.button.x - 214 * sw.s, sw.button.y - 108 * sw.s}, {sw.button.x + 78 * sw.s, sw.button.y + 74 * sw.s}};
  sw.radius = std::round(10 * sw.s);
  if (ui.opacity() >= 1)
    sw.opaque = {{sw.window.min.x + 1, sw.window.min.y + 1}, {sw.window.max.x - 1, sw.window.max.y - sw.radius}};
  return sw;
}

}  // namespace

void welcome_art(Ui& ui, Rect rect) {
  Ui c = ui.child(rect);
  c.set_clip(rect);
  paint_radial(c, rect, 16, 0.7f, 0.1f, 0.9f, 0.8f, Color::rgb(0x5C3426), Color::rgb(0x1B1412),
               scene_window(c, rect).opaque);
  welcome_scene(c, rect, true);
  c.stroke_rect(rect, 16, 1, theme(ui).border);
}

void welcome_scene(Ui& ui, Rect rect, bool show_caption) {
  Palette pal = theme(ui);
  bool moving = animating(ui);
  double t = ui.host().time();
  const SceneWindow sw = scene_window(ui, rect);
  const float p = sw.p, s = sw.s;
  const float x0 = rect.min.x, y0 = rect.min.y;
  auto at = [&](float x, float y) { return Vec2{x0 + x, y0 + y}; };

  const Vec2 A = sw.button;
  auto w = [&](float dx, float dy) { return Vec2{A.x + dx * s, A.y + dy * s}; };
  const Rect window = sw.window;
  paint_soft_shadow(ui, window, 10 * s, 18, 40, rgba(0, 0, 0, 115), sw.opaque);
  ui.fill_rect(window, sw.radius, Color::rgb(0xF5F2EE));
  fill_top_rounded(ui, {w(-214, -108), w(78, -92)}, std::floor(10 * s), Color::rgb(0xE7E2DB));
  for (float dx : {-204.5f, -195.5f, -186.5f}) ui.circle(w(dx, -100), 2.5f * s, Color::rgb(0xCFC8BF));
  float bar_r = std::round(3 * s);
  ui.fill_rect({w(-202, -80), w(-68, -71)}, bar_r, Color::rgb(0xCFC6BB));
  ui.fill_rect({w(-202, -64), w(66, -55)}, bar_r, Color::rgb(0xE2DCD4));
  ui.fill_rect({w(-202, -48), w(-1, -39)}, bar_r, Color::rgb(0xE2DCD4));
  ui.fill_rect({w(-202, -32), w(-41.2f, -23)}, bar_r, Color::rgb(0xE2DCD4));
  ui.fill_rect({w(-32, -10), w(32, 10)}, std::round(5 * s), Color::rgb(0x3B3631));
  // Text sizes are baked per size: the label steps by whole points.
  paint_text(ui, "Create", font(2, std::round(8.5f * s)), Color::rgb(0xF5F2EE), A.x, A.y, 1);

  // 8. The click ring.
  float opacity = 0.85f, radius = 13.75f;
  if (moving) {
    float d = smoothstep(0.26f, 0.29f, p), c = smoothstep(0.29f, 0.40f, p);
    opacity = d * (1 - c);
    radius = (0.4f + 0.6f * d + 0.8f * c) * 11;
  }
  if (opacity > 0.01f) ui.circle(A, radius + 1, {}, 2, scale_channels(pal.accent, opacity));  // stroke centred on the radius

  // 9. The pointer travels to the button and back.
  float e = smoothstep(0, 0.25f, p) * (1 - smoothstep(0.70f, 1.00f, p));
  Vec2 start = at(60, 150), end{A.x + 2, A.y + 3};
  Vec2 P{start.x + e * (end.x - start.x), start.y + e * (end.y - start.y)};
  const Vec2 outline[7] = {{0, 0}, {11, 9}, {6, 9.6f}, {8.5f, 16}, {6, 16.6f}, {3.6f, 10.4f}, {0, 13}};
  auto pts = [&](std::initializer_list<int> which, float dy) {
    std::vector<Vec2> v;
    for (int i : which) v.push_back({P.x + outline[i].x, P.y + outline[i].y + dy});
    return v;
  };
  // The arrow's outline is not convex: its shadow is the body's two convex parts moved down.
  paint_convex(ui, pts({0, 1, 2, 5, 6}, 1), rgba(0, 0, 0, 90));
  paint_convex(ui, pts({2, 3, 4, 5}, 1), rgba(0, 0, 0, 90));
  paint_convex(ui, pts({0, 1, 2, 5, 6}, 0), Color::rgb(0xFFFFFF));
  paint_convex(ui, pts({2, 3, 4, 5}, 0), Color::rgb(0xFFFFFF));
  ui.polyline(pts({0, 1, 2, 3, 4, 5, 6, 0}, 0), 1.1f, Color::rgb(0x1E1E1E));

  // 10. The camera bubble.
  Vec2 Q = at(59, 271);
  constexpr float R = 37;
  ui.circle({Q.x, Q.y + 10}, 41, rgba(0, 0, 0, 70));
  paint_radial(ui, {at(22, 234), at(96, 308)}, 37, 0.5f, 0, 1.1f, 1.2f, Color::rgb(0x8C6A5A), Color::rgb(0x5A4136));
  paint_lens(ui, Q, R, {Q.x, y0 + 234 + 1.08f * 74}, 0.92f * R, Color::rgb(0x2E2A27));
  ui.circle({Q.x, y0 + 234 + 0.4f * 74}, 0.38f * R, Color::rgb(0xE6C7B3));
  ui.circle(Q, R + 1.5f + 1.5f, {}, 3, rgba(230, 230, 230, 230));

  // 11. The quote.
  if (show_caption) {
    Galley g = ui.layout_text(TextLayout::single("\xe2\x80\x9c" "Click Create, and you're done.\xe2\x80\x9d",
                                                 font(2, 11), rgba(223, 221, 218, 230)));
    ui.galley({x0 + 112, y0 + 304 - g.size.y}, g);
  }

  // 12. The sound meter.
  constexpr float kStill[5] = {5, 9, 11, 7, 4};
  for (int k = 0; k < 5; ++k) {
    float half = kStill[k];
    if (moving)
      half = ((0.5f - 0.5f * std::cos(kTwoPi * float(t / 1.1 - k * 1.5 / 11))) * 16 + 6) / 2;
    ui.fill_rect({at(313 + 6.0f * float(k), 287 - half), at(316 + 6.0f * float(k), 287 + half)}, 2, pal.accent);
  }
  // The loop is slow and small: 24 pictures a second show its motion as
  // smoothly as film does, at a fraction of a page redrawn at the display's
  // rate.
  if (moving) ui.host().request_repaint_after(kSceneFrameSeconds);
}

void camera_placeholder(Ui& ui, Rect rect, float dim) {
  float R = std::min(rect.width(), rect.height()) / 2;
  Vec2 M = rect.center();
  paint_radial(ui, rect, std::min(R, 255.0f), 0.3f, 0.1f, 1.2f, 1.1f, Color::rgb(0xB89C8A), Color::rgb(0x3D312B));
  paint_lens(ui, M, R, {M.x, rect.min.y + 1.06f * rect.height()}, 0.88f * R, Color::rgb(0x34302C));
  ui.circle({M.x, rect.min.y + 0.41f * rect.height()}, 0.34f * R, Color::rgb(0xE7C8B4));
  if (dim > 0) ui.circle(M, R, rgba(0, 0, 0, std::uint8_t(std::min(255.0f, dim * 255))));
}

void menu_bar_scene(Ui& ui, Rect rect, bool tray) {
  Ui c = ui.child(rect);
  c.set_clip(rect);
  Palette p = theme(ui);
  float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y, w = rect.width();
  paint_radial(c, rect, 14, 0.6f, 0, 1.2f, 1.2f, Color::rgb(0x6A4636), Color::rgb(0x241A16));
  fill_top_rounded(c, {{x0, y0}, {x1, y0 + 26}}, 14, rgba(16, 16, 16, 140));
  float mid = y0 + 13;
  Rect clock = paint_text(c, "9:41", font(2, 11), Color::rgb(0xF7F5F2), x1 - 12, mid, 2);
  float c1 = clock.min.x - 20, c2 = c1 - 26, c3 = c2 - 31, c4 = c3 - 31;
  // Other programs' icons sit in a tray only; a bar without one shows the
  // clock alone.
  if (tray)
    for (float cx : {c1, c2, c4}) c.fill_rect({{cx - 6, mid - 4.5f}, {cx + 6, mid + 4.5f}}, 2, rgba(161, 159, 157, 166));
  if (tray) {
    Rect icon{{c3 - 11, mid - 9}, {c3 + 11, mid + 9}};
    c.fill_rect(icon, 5, rgba(54, 54, 53, 56));
    // A 2-point ring outside the icon grown by one point.
    c.stroke_rect(icon.expand(3), 6, 2, p.accent);
    paint_convex(c, {{c3 - 3, mid - 5}, {c3 + 5, mid}, {c3 - 3, mid + 5}}, p.accent);
  }

  // The launcher as it opens from the tray: its title, the three things it
  // records, the camera and microphone rows and the start button.
  Rect menu{{x1 - 250, y0 + 32}, {x1 - 40, y0 + 184}};
  paint_shadow(c, menu, 12, 12, 30, rgba(0, 0, 0, 90));
  c.rect(menu, 12, rgba(26, 25, 24, 235), 1, rgba(30, 30, 30, 30));
  float L = x1 - 240, R = x1 - 50;
  paint_text(c, "New recording", font(3, 11), Color::rgb(0xF7F5F2), L, y0 + 46, 0);
  const char* items[3] = {"Display", "Window", "Area"};
  const float seg = (R - L - 8) / 3;
  c.fill_rect({{L, y0 + 58}, {R, y0 + 84}}, 8, rgba(15, 15, 15, 15));
  for (int i = 0; i < 3; ++i) {
    Rect it{{L + 2 + seg * float(i), y0 + 60}, {L + 2 + seg * float(i) + seg + 2, y0 + 82}};
    if (i == 0) c.fill_rect(it, 6, rgba(40, 40, 40, 40));
    paint_text(c, items[i], font(1, 9.5f), i == 0 ? Color::rgb(0xFFFFFF) : Color::rgb(0xCFC9C2), it.center().x,
               it.center().y, 1);
  }
  c.fill_rect({{L, y0 + 92}, {R, y0 + 114}}, 6, rgba(15, 15, 15, 15));
  c.fill_rect({{L, y0 + 120}, {R, y0 + 142}}, 6, rgba(15, 15, 15, 15));
  Rect record{{L, y0 + 148}, {R, y0 + 174}};
  c.gradient_rect(record, 8, lighten(p.accent), p.accent);
  paint_text(c, "Start recording", font(3, 11), Color::rgb(0x1E1E1E), record.center().x, record.center().y, 1);

  TextLayout l;
  l.wrap_width = std::max(1.0f, w - 32);
  if (tray) {
    l.sections.push_back({std::string("Palvoro lives in the system tray."), 0, font(3, 12.5f),
                          Color::rgb(0xF7F5F2), 0});
    l.sections.push_back({" Click the play icon for the recorder, your projects and Settings.", 0, font(0, 12.5f),
                          Color::rgb(0xF7F5F2), 0});
  } else {
    l.sections.push_back({"This desktop shows no system tray.", 0, font(3, 12.5f), Color::rgb(0xF7F5F2), 0});
    l.sections.push_back({" Open Palvoro from your apps for the recorder, your projects and Settings.", 0,
                          font(0, 12.5f), Color::rgb(0xF7F5F2), 0});
  }
  Galley g = c.layout_text(l);
  set_line_height(g, 18);
  c.galley({x0 + 16, y1 - 16 - g.size.y}, g);
  // The note is the one part of the picture with words to read.
  std::string note;
  for (const auto& section : l.sections) note += section.text;
  read_as(c, Rect::from_size({x0 + 16, y1 - 16 - g.size.y}, g.size), ui_kit::Role::Label, note);
}

}  // namespace palvoro::onboarding::art
