#include "compositor/src/camera/portrait.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace palvoro::portrait {
namespace {

using Rgb = std::array<double, 3>;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smooth(double s) { return s * s * (3 - 2 * s); }
double coverage(double distance) { return clamp01(0.5 - distance); }

Rgb mix(const Rgb& a, const Rgb& b, double k) {
  return {a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k};
}
Rgb scaled(const Rgb& c, double k) { return {c[0] * k, c[1] * k, c[2] * k}; }

// Signed distances in pixels, negative inside.
double box(double x, double y, double cx, double cy, double hx, double hy, double radius) {
  const double qx = std::abs(x - cx) - (hx - radius);
  const double qy = std::abs(y - cy) - (hy - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Close enough to the true distance near the outline, which is all the
// one-pixel smoothing needs.
double ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double nx = (x - cx) / rx;
  const double ny = (y - cy) / ry;
  return (std::sqrt(nx * nx + ny * ny) - 1) * std::min(rx, ry);
}

struct Book {
  Rgb color;
  double width;   // fractions of the height
  double height;
};
constexpr std::array<Book, 6> kBooks{{
    {{0.13, 0.42, 0.45}, 0.04, 0.2},
    {{0.8, 0.6, 0.16}, 0.03, 0.16},
    {{0.62, 0.17, 0.16}, 0.036, 0.22},
    {{0.15, 0.2, 0.42}, 0.028, 0.18},
    {{0.86, 0.82, 0.72}, 0.034, 0.15},
    {{0.25, 0.48, 0.25}, 0.03, 0.2},
}};

constexpr double kFaceX = 0.5, kFaceY = 0.41;
constexpr double kFaceRx = 0.118, kFaceRy = 0.155;  // fractions of the height

const Rgb kSkin{0.88, 0.7, 0.58};
const Rgb kHair{0.24, 0.16, 0.11};
const Rgb kShirt{0.22, 0.36, 0.5};

struct Person {
  double face, hair, neck, torso;
  double min() const { return std::min({face, hair, neck, torso}); }
};

Person person_at(double x, double y, double w, double h) {
  const double cx = kFaceX * w;
  return {
      ellipse(x, y, cx, kFaceY * h, kFaceRx * h, kFaceRy * h),
      ellipse(x, y, cx, 0.37 * h, 0.132 * h, 0.15 * h),
      box(x, y, cx, 0.6 * h, 0.055 * h, 0.09 * h, 0.02 * h),
      box(x, y, cx, 0.98 * h, 0.36 * h, 0.3 * h, 0.16 * h),
  };
}

Rgb backdrop(double x, double y, double w, double h) {
  const double s = smooth(clamp01((x / w - 0.1) / 0.9));
  Rgb c{0.78 - s * 0.42, 0.66 - s * 0.33, 0.54 - s * 0.17};
  const double u = smooth(clamp01((y / h - 0.55) / 0.45));
  c = mix(c, {0.3, 0.27, 0.27}, 0.6 * u);
  const double gx = x - 0.12 * w, gy = y - 0.18 * h;
  const double glow = 0.18 * std::exp(-(gx * gx + gy * gy) / (0.18 * h * h));
  for (double& v : c) v += glow;

  // The window at the upper left with its cross of bars.
  const double pcx = 0.12 * w, pcy = 0.2 * h;
  const double pane = box(x, y, pcx, pcy, 0.16 * h, 0.2 * h, 0.01 * h);
  c = mix(c, {0.96, 0.95, 0.9}, 0.85 * coverage(pane));
  const double bar_v = std::max(box(x, y, pcx, pcy, 0.006 * h, 0.2 * h, 0), pane);
  const double bar_h = std::max(box(x, y, pcx, pcy, 0.16 * h, 0.006 * h, 0), pane);
  c = mix(c, {0.62, 0.56, 0.5}, coverage(std::min(bar_v, bar_h)));

  // The shelf on the right with its books.
  c = mix(c, {0.35, 0.24, 0.16}, coverage(box(x, y, 0.86 * w, 0.62 * h, 0.16 * w, 0.012 * h, 2)));
  const double top = 0.608 * h;
  double left = 0.74 * w;
  for (const Book& b : kBooks) {
    const double bw = b.width * h, bh = b.height * h;
    const double d = box(x, y, left + bw / 2, top - bh / 2, bw / 2, bh / 2, 1.5);
    const double across = clamp01((x - left) / bw);
    c = mix(c, scaled(b.color, 0.85 + 0.15 * across), coverage(d));
    left += bw + 0.004 * h;
  }
  return c;
}

Rgb person_over(Rgb c, const Person& p, double x, double y, double w, double h) {
  const double cx = kFaceX * w;
  // Shirt, lit from the upper left.
  const double shirt_shade = 1.0 - 0.25 * clamp01((x - cx) / (0.4 * h) + 0.5);
  c = mix(c, scaled(kShirt, shirt_shade), coverage(p.torso));
  c = mix(c, scaled(kSkin, 0.86), coverage(p.neck));
  c = mix(c, kHair, coverage(p.hair));

  // Face: a little darker toward its rim and on the side away from the window.
  const double nx = (x - cx) / (kFaceRx * h), ny = (y - kFaceY * h) / (kFaceRy * h);
  const double rim = std::min(nx * nx + ny * ny, 1.0);
  const double face_shade = (1.0 - 0.18 * rim) * (1.0 - 0.06 * clamp01(nx));
  c = mix(c, scaled(kSkin, face_shade), coverage(p.face));

  // Fringe over the forehead, kept inside the hair's outline.
  const double fringe = std::max(ellipse(x, y, cx + 0.01 * h, 0.29 * h, 0.125 * h, 0.06 * h), p.hair);
  c = mix(c, kHair, coverage(fringe));

  // Eyes, brows and mouth.
  for (double side : {-1.0, 1.0}) {
    const double ex = cx + side * 0.045 * h, ey = 0.395 * h;
    c = mix(c, {0.97, 0.96, 0.94}, coverage(ellipse(x, y, ex, ey, 0.018 * h, 0.009 * h)));
    c = mix(c, {0.2, 0.14, 0.1}, coverage(ellipse(x, y, ex, ey, 0.008 * h, 0.008 * h)));
    c = mix(c, kHair, coverage(box(x, y, ex, 0.37 * h, 0.022 * h, 0.0035 * h, 0.003 * h)));
  }
  c = mix(c, {0.7, 0.38, 0.38}, coverage(ellipse(x, y, cx, 0.475 * h, 0.035 * h, 0.01 * h)));
  return c;
}

std::uint8_t encode(double v) {
  v = clamp01(v * v);
  const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::clamp(std::round(e * 255), 0.0, 255.0));
}

}  // namespace

PlaceholderPortrait render(std::uint32_t width, std::uint32_t height) {
  PlaceholderPortrait out;
  out.width = width;
  out.height = height;
  out.face_center = {kFaceX, kFaceY};
  const double w = width, h = height;
  out.face_size = {width == 0 ? 0.0 : kFaceRx * 1.7 * h / w, kFaceRy * 1.55};
  if (width == 0 || height == 0) return out;

  const std::size_t n = std::size_t{width} * height;
  out.picture.assign(n * 4, 0);
  out.matte.assign(n, 0);
  for (std::uint32_t row = 0; row < height; ++row) {
    const double y = row + 0.5;
    for (std::uint32_t col = 0; col < width; ++col) {
      const double x = col + 0.5;
      const Person p = person_at(x, y, w, h);
      const Rgb c = person_over(backdrop(x, y, w, h), p, x, y, w, h);
      const std::size_t i = std::size_t{row} * width + col;
      for (int k = 0; k < 3; ++k) out.picture[i * 4 + k] = encode(c[k]);
      out.picture[i * 4 + 3] = 255;
      out.matte[i] = static_cast<std::uint8_t>(std::lround(255 * coverage(p.min())));
    }
  }
  return out;
}

}  // namespace palvoro::portrait
