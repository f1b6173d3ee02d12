#include "compositor/src/scene/cursor_shapes.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <numbers>
#include <string_view>
#include <utility>

namespace palvoro {
namespace cursor_shapes {
namespace {

using T = CursorTheme;

// --- Distance primitives -----------------------------------------------------

Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double length(Vec2 a) { return std::sqrt(dot(a, a)); }

double capsule(Vec2 p, Vec2 a, Vec2 d, double r) {
  const double dd = std::max(dot(d, d), 1e-12);
  const double t = std::clamp(dot(p - a, d) / dd, 0.0, 1.0);
  return length(p - (a + d * t)) - r;
}

double capsule_to(Vec2 p, Vec2 a, Vec2 b, double r) { return capsule(p, a, b - a, r); }

double rounded_box(Vec2 p, Vec2 c, Vec2 half, double r) {
  const Vec2 q{std::abs(p.x - c.x) - (half.x - r), std::abs(p.y - c.y) - (half.y - r)};
  const Vec2 outside{std::max(q.x, 0.0), std::max(q.y, 0.0)};
  return length(outside) + std::min(std::max(q.x, q.y), 0.0) - r;
}

double smin(double a, double b, double k) {
  const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return b + (a - b) * h - k * h * (1 - h);
}

Vec2 rotate_about_centre(Vec2 p, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const Vec2 d = p - Vec2{16, 16};
  return {16 + c * d.x - s * d.y, 16 + s * d.x + c * d.y};
}

constexpr std::array<Vec2, 7> kArrow7{{{5.4, 5.2}, {5.4, 25.2}, {10, 20.9}, {13.4, 28.6}, {16.7, 27.2}, {13.4, 19.6},
                                      {19.6, 19.6}}};
constexpr std::array<Vec2, 4> kArrow4{{{5.6, 4.7}, {10.8, 24.5}, {13.8, 16.1}, {22.6, 13.3}}};
constexpr std::array<Vec2, 3> kPlay{{{6.5, 5.5}, {9.9, 20.3}, {21.3, 9.1}}};
constexpr std::array<Vec2, 3> kLeftTip{{{4.5, 16}, {11, 10.6}, {11, 21.4}}};
constexpr std::array<Vec2, 3> kRightTip{{{27.5, 16}, {21, 10.6}, {21, 21.4}}};

// --- The classic shapes ------------------------------------------------------

double resize_left_right(Vec2 p) {
  return std::min({capsule(p, {10, 16}, {12, 0}, 1.25), polygon_distance(p, kLeftTip) - 0.6,
                   polygon_distance(p, kRightTip) - 0.6});
}

// The shape rotated by `degrees` (y down: positive turns clockwise on screen).
double resize_turned(Vec2 p, double degrees) { return resize_left_right(rotate_about_centre(p, -degrees)); }

double resize_distance(Shape shape, Vec2 p) {
  switch (shape) {
    case Shape::ResizeUpDown: return resize_turned(p, 90);
    case Shape::ResizeDiagonalDown: return resize_turned(p, 45);
    case Shape::ResizeDiagonalUp: return resize_turned(p, -45);
    default: return resize_left_right(p);
  }
}

double three_lines(Vec2 p, std::array<Vec2, 3> from, std::array<Vec2, 3> along) {
  double d = HUGE_VAL;
  for (int i = 0; i < 3; ++i) d = std::min(d, capsule(p, from[i], along[i], 0.17));
  return d;
}

ShapeLayers hand(double body, double cut) {
  ShapeLayers l;
  l.body = body;
  l.cut = cut;
  l.body_paint = Paint::rim();
  l.ring_paint = Paint::fill();
  l.ring_width = 1;
  l.detail = true;
  return l;
}

ShapeLayers pointing_hand(Vec2 p) {
  const double fingers = std::min({capsule(p, {12, 5.2}, {0, 10.3}, 1.75), capsule(p, {15.2, 11.4}, {0, 5.1}, 1.7),
                                   capsule(p, {18.2, 12.1}, {0, 4.9}, 1.65), capsule(p, {21, 13.5}, {0, 4.1}, 1.5)});
  double palm = smin(rounded_box(p, {16.4, 19.4}, {5.6, 4.4}, 3.6), rounded_box(p, {16.8, 24}, {4.2, 2.6}, 1.8), 1.2);
  palm = smin(palm, capsule(p, {8.4, 15.6}, {3.2, 4.2}, 1.7), 1);
  const double cut = three_lines(p, {{{13.6, 14.4}, {16.7, 14.4}, {19.6, 14.4}}}, {{{0, 2.6}, {0, 2.6}, {0, 2.6}}});
  return hand(smin(fingers, palm, 0.7), cut);
}

ShapeLayers open_hand(Vec2 p) {
  const double fingers = std::min({capsule(p, {11.4, 8.4}, {0.8, 7.4}, 1.6), capsule(p, {14.6, 6.4}, {0.2, 8.6}, 1.65),
                                   capsule(p, {17.8, 7}, {0.2, 8}, 1.6), capsule(p, {20.8, 9.2}, {0.8, 6.6}, 1.5)});
  double body = smin(rounded_box(p, {16, 19}, {5.4, 4.4}, 3.6), rounded_box(p, {16.4, 23.6}, {4.2, 2.6}, 1.8), 1.2);
  body = smin(body, fingers, 0.7);
  body = smin(body, capsule(p, {7.8, 14.2}, {3.6, 5.2}, 1.7), 1);
  const double cut = three_lines(p, {{{19.2, 10.6}, {16.3, 10.6}, {13.2, 10.6}}}, {{{0.4, 5}, {0.5, 5}, {-0.8, 5}}});
  return hand(body, cut);
}

ShapeLayers closed_hand(Vec2 p) {
  const double knuckles = std::min({capsule(p, {11.9, 13}, {0, 2}, 1.6), capsule(p, {14.9, 13}, {0, 2}, 1.6),
                                    capsule(p, {17.9, 13}, {0, 2}, 1.6), capsule(p, {20.7, 13}, {0, 2}, 1.6)});
  double body =
      smin(rounded_box(p, {16.2, 18.6}, {5.6, 4.6}, 3.6), rounded_box(p, {16.6, 23.4}, {4.2, 2.6}, 1.8), 1.2);
  body = smin(body, knuckles, 0.7);
  body = smin(body, capsule(p, {9.4, 16.6}, {2.6, 2.8}, 1.7), 1);
  const double cut = three_lines(p, {{{13.4, 12.4}, {16.4, 12.4}, {19.3, 12.4}}}, {{{0, 2.4}, {0, 2.4}, {0, 2.4}}});
  return hand(body, cut);
}

bool is_hand(Shape s) { return s == Shape::PointingHand || s == Shape::OpenHand || s == Shape::ClosedHand; }

// The busy wheel's colours run round the circle.
Rgb wheel_colour(Vec2 p) {
  static constexpr std::array<Rgb, 6> kRows{{{0.36, 0.4, 0.96},
                                             {0.2, 0.76, 0.95},
                                             {0.3, 0.86, 0.62},
                                             {0.98, 0.78, 0.3},
                                             {0.96, 0.42, 0.55},
                                             {0.36, 0.4, 0.96}}};
  const double a = std::atan2(p.y - 16, p.x - 16);
  const double w = (a / (2 * std::numbers::pi) + 0.5) * 5;
  const int i = std::clamp(static_cast<int>(std::floor(w)), 0, 4);
  const double f = w - i;
  Rgb c;
  for (int k = 0; k < 3; ++k) c[k] = kRows[i][k] + (kRows[i + 1][k] - kRows[i][k]) * f;
  return c;
}

ShapeLayers wheel(Vec2 p, double mid, double half, double ring) {
  ShapeLayers l;
  l.body = std::abs(length(p - Vec2{16, 16}) - mid) - half;
  l.body_paint = Paint::colour(wheel_colour(p));
  l.ring_width = ring;
  l.ring_paint = Paint::colour({1, 1, 1});
  return l;
}

// --- Themes -----------------------------------------------------------------

constexpr std::array<double, kShapeCount> kSizeFactor{0.63, 0.78, 0.77, 0.71, 0.82, 0.9, 0.75, 0.75, 0.85, 0.85, 0.69};

bool draws_as_signature(T t) {
  return t == T::Signature || t == T::Comet || t == T::Spotlight || t == T::Loupe;
}

double size_factor(T theme, Shape shape) {
  const double f = kSizeFactor[static_cast<int>(shape)];
  switch (theme) {
    case T::Soft: return f * 0.9;
    case T::Glass: return f * 1.04;
    case T::Signature:
    case T::Comet:
    case T::Spotlight:
    case T::Loupe:
    case T::Line:
    case T::Print:
    case T::Play: return shape == Shape::Arrow ? 0.7 : f * 0.97;
    default: return f;
  }
}

void grow(ShapeLayers& l, Shape shape, double hand_by, double other_by) {
  l.body -= is_hand(shape) ? hand_by : other_by;
}

ShapeLayers signature_layers(Shape shape, Vec2 u) {
  if (shape == Shape::Arrow) {
    ShapeLayers l;
    l.body = polygon_distance(u, kArrow4) - 0.9;
    l.ring_width = 1.8;
    return l;
  }
  ShapeLayers l = base_layers(shape, u);
  grow(l, shape, 0.15, 0.35);
  l.ring_width *= 1.08;
  return l;
}

// The layers of a theme that scales the classic drawing, at the scaled point.
ShapeLayers themed_layers(T theme, Shape shape, Vec2 u) {
  if (shape == Shape::Busy) return wheel(u, 8.6, 3.4, 1.1);
  if (draws_as_signature(theme)) return signature_layers(shape, u);
  switch (theme) {
    case T::Light: {
      ShapeLayers l = base_layers(shape, u);
      if (is_hand(shape)) {
        l.body_paint = Paint::fill();
        l.ring_paint = Paint::rim();
      } else {
        l.ring_width = std::max(l.ring_width * 0.62, 0.8);
      }
      return l;
    }
    case T::Soft: {
      ShapeLayers l = base_layers(shape, u);
      grow(l, shape, 0.35, 0.7);
      l.body_paint = Paint::mix(std::clamp((u.y - 5) / 22, 0.0, 1.0));
      l.ring_paint = Paint::rim();
      l.ring_width = 1.8;
      return l;
    }
    case T::Glass: {
      ShapeLayers l = base_layers(shape, u);
      grow(l, shape, 0.3, 0.6);
      l.body_paint = Paint::fill();
      l.ring_paint = Paint::rim();
      l.ring_width = 0.9;
      l.body_opacity = 0.22;
      return l;
    }
    case T::Print: {
      ShapeLayers l = signature_layers(shape, u);
      const ShapeLayers copy = signature_layers(shape, u - Vec2{1.7, 1.7});
      l.behind = Layer{copy.body - copy.ring_width, 1, Paint::accent()};
      return l;
    }
    case T::Line: {
      if (shape == Shape::Arrow) {
        const double d = polygon_distance(u, kArrow4);
        ShapeLayers l;
        l.body = std::abs(d) - 0.8;
        l.body_paint = Paint::rim();
        l.ring_paint = Paint::fill();
        l.ring_width = 1;
        l.behind = Layer{d + 1.8, 0.12, Paint::rim()};
        return l;
      }
      if (is_hand(shape)) {
        ShapeLayers l = base_layers(shape, u);
        l.body = std::abs(l.body - 0.05) - 0.5;
        l.body_paint = Paint::rim();
        l.ring_paint = Paint::fill();
        l.ring_width = 0.6;
        l.cut.reset();
        return l;
      }
      return signature_layers(shape, u);
    }
    case T::Play: {
      ShapeLayers l;
      if (shape == Shape::Arrow) {
        l.body = polygon_distance(u, kPlay) - 2.2;
        l.ring_width = 1.3;
      } else {
        l = base_layers(shape, u);
        grow(l, shape, 0.15, 0.35);
        if (is_hand(shape)) l.ring_width = 1;
      }
      l.body_paint = Paint::mix(std::clamp((u.y - 5) / 20, 0.0, 1.0));
      l.ring_paint = Paint::rim();
      return l;
    }
    case T::Sketch: {
      const Vec2 w{u.x + 0.2 * std::sin(0.75 * u.y + 0.8 * std::sin(0.6 * u.x)),
                   u.y + 0.2 * std::sin(0.7 * u.x + 0.7 * std::sin(0.55 * u.y))};
      ShapeLayers l = base_layers(shape, w);
      if (is_hand(shape)) {
        l.body_paint = Paint::fill();
        l.ring_paint = Paint::rim();
        l.ring_width = 1.15;
      } else if (shape == Shape::IBeam) {
        l.body_paint = Paint::rim();
        l.ring_paint = Paint::fill();
        l.ring_width = 0.7;
      } else if (shape == Shape::Arrow) {
        l.ring_width = 1.45;
        const double second = std::abs(polygon_distance({w.x - 0.7, w.y + 0.5}, kArrow7)) - 0.225;
        l.front = Layer{second, 0.7, Paint::rim()};
      }
      return l;
    }
    default: return base_layers(shape, u);
  }
}

ShapeLayers dot_layers(Shape shape, Vec2 p) {
  const double r = length(p - Vec2{16, 16});
  ShapeLayers l;
  auto ring_front = [&](double radius, double half) { l.front = Layer{std::abs(r - radius) - half, 1, Paint::accent()}; };
  switch (shape) {
    case Shape::Arrow:
      l.body = r - 2.75;
      l.ring_width = 1.3;
      ring_front(9.4, 0.95);
      break;
    case Shape::PointingHand:
      l.body = r - 2.75;
      l.ring_width = 1.3;
      l.behind = Layer{r - 12, 0.18, Paint::accent()};
      ring_front(12, 1.1);
      break;
    case Shape::IBeam:
      l.body = capsule(p, {16, 9.6}, {0, 12.8}, 1.05);
      l.ring_width = 1.15;
      break;
    case Shape::Crosshair:
      l.body = r - 1.3;
      l.ring_width = 0.9;
      ring_front(6.4, 0.75);
      break;
    case Shape::OpenHand:
      l.body = r - 2.75;
      l.ring_width = 1.3;
      l.behind = Layer{r - 10.5, 0.1, Paint::accent()};
      ring_front(10.5, 1);
      break;
    case Shape::ClosedHand:
      l.body = r - 2.4;
      l.ring_width = 1.3;
      l.behind = Layer{r - 7, 0.3, Paint::accent()};
      ring_front(7, 1.2);
      break;
    case Shape::Busy: return wheel(p, 6, 2.4, 1);
    default: {
      const double angle = shape == Shape::ResizeUpDown         ? -90
                           : shape == Shape::ResizeDiagonalDown ? -45
                           : shape == Shape::ResizeDiagonalUp   ? 45
                                                                : 0;
      const Vec2 q = rotate_about_centre(p, angle) - Vec2{16, 16};
      l.body = resize_left_right(Vec2{16, 16} + q * (1 / 0.55)) * 0.55;
      l.ring_width = 1;
      ring_front(9.4, 0.8);
      break;
    }
  }
  return l;
}

ShapeLayers laser_layers(Shape shape, Vec2 p) {
  const double r = length(p - Vec2{16, 16});
  double radius = 3.3;
  if (shape == Shape::PointingHand || shape == Shape::OpenHand) radius = 3.8;
  if (shape == Shape::ClosedHand) radius = 2.8;
  ShapeLayers l;
  l.body = r - radius;
  l.ring_width = 0.45;
  l.front = Layer{r - 0.3 * radius, 0.6, Paint::rim()};
  return l;
}

// --- Composing ---------------------------------------------------------------

double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double linear_to_srgb(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

void add(PaintMix& m, const Paint& paint, double w) {
  switch (paint.kind) {
    case Paint::Kind::Fill: m.fill += w; break;
    case Paint::Kind::Rim: m.rim += w; break;
    case Paint::Kind::Accent: m.accent += w; break;
    case Paint::Kind::Blend:
      m.fill += w * paint.blend;
      m.accent += w * (1 - paint.blend);
      break;
    case Paint::Kind::Colour:
      m.colour_weight += w;
      for (int k = 0; k < 3; ++k) m.colour[k] += w * srgb_to_linear(paint.srgb[k]);
      break;
  }
}

PaintMix compose(const ShapeLayers& l, double h, bool glass) {
  auto cov = [h](double d) { return std::clamp(0.5 - d / (2 * h), 0.0, 1.0); };
  PaintMix m;
  const double b = cov(l.body);
  const double o = cov(l.body - l.ring_width);
  const double c = l.cut ? cov(*l.cut) : 0.0;
  const double u = c * b;
  const double k = glass ? 1.0 : l.body_opacity;
  add(m, l.body_paint, k * b * (1 - u));
  add(m, l.ring_paint, u + o * (1 - b) * (1 - u));
  if (l.behind) add(m, l.behind->paint, (1 - std::min(m.total(), 1.0)) * cov(l.behind->distance) * l.behind->opacity);
  if (l.front) {
    const double g = cov(l.front->distance) * l.front->opacity;
    for (double& v : m.colour) v *= 1 - g;
    m.colour_weight *= 1 - g;
    m.fill *= 1 - g;
    m.rim *= 1 - g;
    m.accent *= 1 - g;
    add(m, l.front->paint, g);
  }
  return m;
}

// --- Pixel art ---------------------------------------------------------------

struct Art {
  Vec2 top_left;
  bool one_is_fill;
  std::vector<std::string_view> rows;
};

const Art* pixel_art(Shape shape) {
  static const Art arrow{{5, 4},
                         true,
                         {"1", "11", "121", "1221", "12221", "122221", "1222221", "12222221", "122222221", "1222222221",
                          "12222211111", "1221221", "121.1221", "11..1221", "1....1221", ".....1221", "......11"}};
  static const Art pointing{{6, 3.5},
                            true,
                            {".....11", "....1221", "....1221", "....1221", "....1221111", "....12212211111",
                             "....122122122121", ".11.122122122121", "1221122222222221", "1222122222222221",
                             ".122222222222221", "..12222222222221", "..1222222222221", "...122222222221",
                             "...12222222221", "....122222221", "....122222221", "....111111111"}};
  static const Art ibeam{{12.5, 8},
                         false,
                         {"1111111", "1222221", "1112111", "..121", "..121", "..121", "..121", "..121", "..121", "..121",
                          "..121", "..121", "..121", "1112111", "1222221", "1111111"}};
  static const Art crosshair{{9.5, 9.5},
                             false,
                             {".....111.....", ".....121.....", ".....121.....", ".....121.....", ".....121.....",
                              "1111112111111", "1222222222221", "1111112111111", ".....121.....", ".....121.....",
                              ".....121.....", ".....121.....", ".....111....."}};
  switch (shape) {
    case Shape::Arrow: return &arrow;
    case Shape::PointingHand: return &pointing;
    case Shape::IBeam: return &ibeam;
    case Shape::Crosshair: return &crosshair;
    default: return nullptr;
  }
}

PaintMix pixel_sample(Shape shape, Vec2 p) {
  PaintMix m;
  if (const Art* art = pixel_art(shape)) {
    const double col = std::floor(p.x - art->top_left.x), row = std::floor(p.y - art->top_left.y);
    if (!(row >= 0 && row < static_cast<double>(art->rows.size()))) return m;
    const std::string_view line = art->rows[static_cast<std::size_t>(row)];
    if (!(col >= 0 && col < static_cast<double>(line.size()))) return m;
    const char cell = line[static_cast<std::size_t>(col)];
    if (cell == '.') return m;
    const bool fill = (cell == '1') == art->one_is_fill;
    (fill ? m.fill : m.rim) = 1;
    return m;
  }
  // Other shapes: the classic drawing, one sample per unit cell.
  PaintMix c = sample(T::Classic, shape, {std::floor(p.x) + 0.5, std::floor(p.y) + 0.5}, 0.05, false);
  const double sum = c.total();
  if (sum < 0.5) return m;
  if (c.colour_weight > 0) {
    for (double& v : c.colour) v /= sum;
    c.colour_weight /= sum;
    c.fill /= sum;
    c.rim /= sum;
    c.accent /= sum;
    return c;
  }
  (c.fill >= c.rim ? m.fill : m.rim) = 1;
  return m;
}

// --- Rasterising -------------------------------------------------------------

template <class Pixel>
void rasterise(std::uint32_t size, double scale, CursorTheme theme, Shape shape, double h, bool glass, Pixel pixel) {
  for (std::uint32_t j = 0; j < size; ++j) {
    for (std::uint32_t i = 0; i < size; ++i) {
      PaintMix mean;
      for (const auto& [dx, dy] : {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
        const PaintMix s = sample(theme, shape, {(i + dx) / scale, (j + dy) / scale}, h, glass);
        for (int k = 0; k < 3; ++k) mean.colour[k] += s.colour[k] / 4;
        mean.colour_weight += s.colour_weight / 4;
        mean.fill += s.fill / 4;
        mean.rim += s.rim / 4;
        mean.accent += s.accent / 4;
      }
      pixel((static_cast<std::size_t>(j) * size + i) * 4, mean);
    }
  }
}

std::uint8_t byte_of(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

std::uint32_t side_of(double scale) {
  const double s = std::round(32 * scale);
  return static_cast<std::uint32_t>(std::clamp(std::isnan(s) ? 1.0 : s, 1.0, 4096.0));
}

struct Presets {
  Rgb fill, rim, accent;
};

Presets presets(T theme) {
  switch (theme) {
    case T::Classic: return {{0, 0, 0}, {1, 1, 1}, {0.4, 0.31, 0.93}};
    case T::Light: return {{1, 1, 1}, {0.08, 0.08, 0.1}, {0.4, 0.31, 0.93}};
    case T::Soft: return {{0.4, 0.31, 0.93}, {1, 1, 1}, {0.58, 0.52, 1}};
    case T::Glass: return {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    case T::Laser: return {{1, 0.541, 0.361}, {0.969, 0.961, 0.949}, {1, 0.541, 0.361}};
    case T::Play: return {{1, 0.541, 0.361}, {0.118, 0.118, 0.118}, {1, 0.631, 0.49}};
    case T::Sketch: return {{1, 0.878, 0.816}, {0.118, 0.118, 0.118}, {1, 0.541, 0.361}};
    default: return {{0.118, 0.118, 0.118}, {0.969, 0.961, 0.949}, {1, 0.541, 0.361}};
  }
}

}  // namespace

double polygon_distance(Vec2 p, std::span<const Vec2> poly) {
  if (poly.size() < 2) return HUGE_VAL;
  double best = HUGE_VAL;
  bool inside = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i];
    const Vec2 b = poly[(i + 1) % poly.size()];
    const Vec2 e = b - a;
    const double t = std::clamp(dot(p - a, e) / std::max(dot(e, e), 1e-12), 0.0, 1.0);
    best = std::min(best, length(p - (a + e * t)));
    // Even-odd: the edge crosses the horizontal line through p, right of p.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * e.x;
      if (x > p.x) inside = !inside;
    }
  }
  return inside ? -best : best;
}

ShapeLayers base_layers(Shape shape, Vec2 p) {
  switch (shape) {
    case Shape::Arrow: {
      ShapeLayers l;
      l.body = polygon_distance(p, kArrow7) - 0.45;
      l.ring_width = 1.65;
      return l;
    }
    case Shape::PointingHand: return pointing_hand(p);
    case Shape::IBeam: {
      ShapeLayers l;
      const double serifs =
          std::min({capsule_to(p, {12.6, 5.6}, {15.2, 6.6}, 0.75), capsule_to(p, {19.4, 5.6}, {16.8, 6.6}, 0.75),
                    capsule_to(p, {12.6, 26.4}, {15.2, 25.4}, 0.75), capsule_to(p, {19.4, 26.4}, {16.8, 25.4}, 0.75)});
      l.body = smin(serifs, capsule(p, {16, 7.2}, {0, 17.6}, 0.75), 0.9);
      l.ring_width = 1.05;
      return l;
    }
    case Shape::Crosshair: {
      ShapeLayers l;
      l.body = std::min({capsule(p, {5, 16}, {8.6, 0}, 0.7), capsule(p, {18.4, 16}, {8.6, 0}, 0.7),
                         capsule(p, {16, 5}, {0, 8.6}, 0.7), capsule(p, {16, 18.4}, {0, 8.6}, 0.7),
                         length(p - Vec2{16, 16}) - 0.9});
      l.ring_width = 1;
      return l;
    }
    case Shape::OpenHand: return open_hand(p);
    case Shape::ClosedHand: return closed_hand(p);
    case Shape::Busy: return wheel(p, 8.6, 3.4, 1.1);
    default: {
      ShapeLayers l;
      l.body = resize_distance(shape, p);
      l.ring_width = 1.4;
      return l;
    }
  }
}

Vec2 hotspot(CursorTheme theme, Shape shape) {
  if (theme == T::Dot || theme == T::Laser) return {16, 16};
  if (shape == Shape::Arrow) return {5, 4};
  if (shape == Shape::PointingHand) return {12, 3.6};
  return {16, 16};
}

PaintMix sample(CursorTheme theme, Shape shape, Vec2 p, double h, bool glass) {
  if (theme == T::Pixel) return pixel_sample(shape, p);
  if (theme == T::Dot) return compose(dot_layers(shape, p), h, glass);
  if (theme == T::Laser) return compose(laser_layers(shape, p), h, glass);
  // Scaled about the hotspot: distances are scaled back so that the edge
  // stays one pixel wide whatever the size.
  const double f = size_factor(theme, shape);
  const Vec2 hs = hotspot(theme, shape);
  const Vec2 u{hs.x + (p.x - hs.x) / f, hs.y + (p.y - hs.y) / f};
  ShapeLayers l = themed_layers(theme, shape, u);
  l.body *= f;
  l.ring_width *= f;
  if (l.cut) *l.cut *= f;
  if (l.behind) l.behind->distance *= f;
  if (l.front) l.front->distance *= f;
  return compose(l, h, glass);
}

void rasterise_mask(std::span<std::uint8_t> out, std::uint32_t size, double scale, CursorTheme theme, Shape shape,
                    double h, bool glass) {
  if (out.size() < static_cast<std::size_t>(size) * size * 4) return;
  rasterise(size, scale, theme, shape, h, glass, [&](std::size_t at, const PaintMix& m) {
    out[at] = byte_of(m.fill);
    out[at + 1] = byte_of(m.rim);
    out[at + 2] = byte_of(m.accent);
    out[at + 3] = byte_of(m.fill + m.rim + m.accent);
  });
}

void rasterise_colour(std::span<std::uint8_t> out, std::uint32_t size, double scale, CursorTheme theme, Shape shape,
                      double h, bool glass, Rgb fill, Rgb rim, Rgb accent) {
  if (out.size() < static_cast<std::size_t>(size) * size * 4) return;
  rasterise(size, scale, theme, shape, h, glass, [&](std::size_t at, const PaintMix& m) {
    const double a = std::min(m.total(), 1.0);
    for (int k = 0; k < 3; ++k) {
      double c = 0;
      if (a > 0) c = linear_to_srgb((m.colour[k] + fill[k] * m.fill + rim[k] * m.rim + accent[k] * m.accent) / a);
      out[at + k] = byte_of(c);
    }
    out[at + 3] = byte_of(a);
  });
}

Sprite draw_sprite(CursorTheme theme, Shape shape, double scale, Rgb fill, Rgb rim, Rgb accent) {
  auto linear = [](Rgb c) {
    for (double& v : c) v = srgb_to_linear(v);
    return c;
  };
  Sprite s;
  s.width = s.height = side_of(scale);
  s.scale = scale;
  s.hotspot = hotspot(theme, shape);
  s.rgba.resize(static_cast<std::size_t>(s.width) * s.height * 4);
  rasterise_colour(s.rgba, s.width, scale, theme, shape, 0.5 / scale, false, linear(fill), linear(rim), linear(accent));
  return s;
}

Sprite themed_sprite(CursorTheme theme, Shape shape, double scale) {
  const Presets p = presets(theme);
  return draw_sprite(theme, shape, scale, p.fill, p.rim, p.accent);
}

Sprite mask_sprite(CursorTheme theme, Shape shape, double scale) {
  Sprite s;
  s.width = s.height = side_of(scale);
  s.scale = scale;
  s.hotspot = hotspot(theme, shape);
  s.mask = true;
  s.rgba.resize(static_cast<std::size_t>(s.width) * s.height * 4);
  rasterise_mask(s.rgba, s.width, scale, theme, shape, 0.5 / scale, theme == T::Glass);
  return s;
}

std::shared_ptr<const Sprite> shape_sprite(CursorTheme theme, Shape shape) {
  using Drawn = std::shared_ptr<const Sprite>;
  static std::mutex lock;
  static std::map<std::pair<CursorTheme, Shape>, std::shared_future<Drawn>> cache;
  const auto key = std::pair{theme, shape};
  // Each sprite is drawn once: a thread that asks for one while another
  // draws it waits for that drawing (several compositors warm up at once).
  std::optional<std::promise<Drawn>> mine;
  std::shared_future<Drawn> drawn;
  {
    std::lock_guard guard(lock);
    auto it = cache.find(key);
    if (it == cache.end()) {
      mine.emplace();
      it = cache.emplace(key, mine->get_future().share()).first;
    }
    drawn = it->second;
  }
  if (mine) {
    // Drawn outside the lock.
    try {
      mine->set_value(std::make_shared<const Sprite>(shape == Shape::Busy ? themed_sprite(theme, shape, 8)
                                                                          : mask_sprite(theme, shape, 8)));
    } catch (...) {
      // Out of memory: the waiting threads see it, a later call draws again.
      {
        std::lock_guard guard(lock);
        cache.erase(key);
      }
      mine->set_exception(std::current_exception());
    }
  }
  return drawn.get();
}

}  // namespace cursor_shapes
}  // namespace palvoro
