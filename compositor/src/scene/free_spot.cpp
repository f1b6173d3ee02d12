#include "compositor/src/scene/free_spot.h"

#include <algorithm>
#include <cmath>

namespace palvoro {
namespace callouts {

namespace {
double scale_of(double width, double height) { return std::min(width, height) / 1080; }

double overlap(double a_center, double a_size, double b_center, double b_size) {
  const double lo = std::max(a_center - a_size / 2, b_center - b_size / 2);
  const double hi = std::min(a_center + a_size / 2, b_center + b_size / 2);
  return std::max(hi - lo, 0.0);
}
}  // namespace

Vec2 note_box_size(double width, double height) {
  const double s = scale_of(width, height);
  return {360 * s, 72 * s};
}

Box pointer_box(double width, double height, Vec2 pointer_px) {
  const double s = scale_of(width, height);
  return {pointer_px, {180 * s, 180 * s}};
}

Vec2 free_spot(double width, double height, std::span<const Box> obstacles) {
  static constexpr Vec2 kCandidates[] = {{0.5, 0.8},  {0.5, 0.17},  {0.26, 0.8}, {0.74, 0.8},
                                         {0.26, 0.17}, {0.74, 0.17}, {0.5, 0.5}};
  const Vec2 box = note_box_size(width, height);
  auto cost = [&](Vec2 p) {
    double sum = 0;
    for (const Box& o : obstacles) {
      const double w = overlap(p.x * width, box.x, o.center.x, o.size.x);
      const double h = overlap(p.y * height, box.y, o.center.y, o.size.y);
      const double c = std::sqrt(w * h);
      if (std::isfinite(c)) sum += c;
    }
    return sum;
  };
  Vec2 best = kCandidates[0];
  double best_cost = cost(best);
  for (std::size_t i = 1; i < std::size(kCandidates); ++i) {
    const double c = cost(kCandidates[i]);
    if (c < best_cost) {
      best = kCandidates[i];
      best_cost = c;
    }
  }
  return best;
}

}  // namespace callouts
}  // namespace palvoro
