#include "agent/src/wire/input_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "base/src/unicode.h"

namespace palvoro::input_motion {

double glide_duration(double distance) { return std::clamp(0.28 + distance / 1600.0, 0.28, 1.1); }

std::vector<Point> pointer_path(Point start, Point end, double seconds, double rate) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  if (std::hypot(dx, dy) < 0.5) return {end};
  const double count = std::ceil(rate * seconds);
  std::size_t n = 2;
  if (count >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
    n = std::numeric_limits<std::size_t>::max();
  } else if (count > 2) {
    n = static_cast<std::size_t>(count);
  }
  // The midpoint moved sideways by 6 % of the distance.
  const Point control{start.x + dx / 2 - 0.06 * dy, start.y + dy / 2 + 0.06 * dx};
  std::vector<Point> path;
  path.reserve(n);
  for (std::size_t i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const double e = t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2;
    const double a = (1 - e) * (1 - e);
    const double b = 2 * (1 - e) * e;
    const double c = e * e;
    path.push_back({a * start.x + b * control.x + c * end.x, a * start.y + b * control.y + c * end.y});
  }
  path.push_back(end);
  return path;
}

std::vector<double> scroll_steps(double amount, double unit) {
  if (!(std::abs(amount) >= 0.5)) return {};
  const double count = std::ceil(std::abs(amount) / std::max(unit, 1.0) * 1.6);
  const std::size_t n = count > 3 ? static_cast<std::size_t>(count) : 3;
  std::vector<double> weights(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    weights[i] = std::sin((static_cast<double>(i) + 0.5) / static_cast<double>(n) * std::numbers::pi);
    sum += weights[i];
  }
  for (double& w : weights) w = w * amount / sum;
  return weights;
}

std::vector<double> typing_delays(std::string_view text, double rate, double key_time) {
  std::vector<double> raw;
  char32_t previous = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = unicode::next_code_point(text, pos);
    const std::uint64_t i = raw.size();
    if (i == 0) {
      raw.push_back(0);
    } else {
      const std::uint64_t m = (7919 * i + 31 * static_cast<std::uint64_t>(c)) % 41;
      const double jitter = 1 + 0.2 * (static_cast<double>(m) / 20.0 - 1);
      double factor = 1;
      switch (previous) {
        case U'.': case U',': case U'!': case U'?': case U';': case U':': factor = 2.2; break;
        case U'\n': factor = 2.5; break;
        case U' ': factor = 1.3; break;
        default: break;
      }
      raw.push_back(jitter * factor);
    }
    previous = c;
  }
  double sum = 0;
  for (double w : raw) sum += w;
  if (sum <= 0) return raw;
  const double r = std::clamp(rate, 2.0, 80.0);
  const double gaps = static_cast<double>(raw.size() - 1);
  const double total = std::max(0.0, (1 / r - std::max(key_time, 0.0)) * gaps);
  for (double& w : raw) w = w * total / sum;
  return raw;
}

bool typing_fits(std::string_view text, double rate) {
  const auto pauses = typing_delays(text, rate, 0.015);
  double total = 0;
  for (double p : pauses) total += p;
  return total + 0.05 * static_cast<double>(pauses.size()) <= 110;
}

}  // namespace palvoro::input_motion
