#include "compositor/src/scene/spring.h"

#include <algorithm>
#include <cmath>

namespace palvoro {

namespace {

SpringConfig make(double stiffness, double damping, double mass, double precision, bool clamp) {
  SpringConfig c;
  c.stiffness = stiffness;
  c.damping = damping;
  c.mass = mass;
  c.precision = precision;
  c.clamp = clamp;
  return c;
}

// A step longer than this is not simulated substep by substep: the spring
// would have settled long before, and an absurd time must not stall a frame.
constexpr double kMaxSimulatedSeconds = 100.0;

}  // namespace

void Spring::step(const SpringConfig& config, double new_target, double dt, double precision) {
  if (!(dt > 0)) return;
  if (!std::isfinite(new_target)) {
    // Nowhere to go: the value stays where it is, at rest.
    target = new_target;
    velocity = 0;
    overshot = false;
    blend = 0;
    return;
  }
  if (!std::isfinite(position) || !std::isfinite(velocity)) {
    position = new_target;
    velocity = 0;
  }
  if (new_target != target || std::isnan(new_target) || std::isnan(target)) {
    target = new_target;
    overshot = false;
    blend = 0;
  }
  const double k = config.stiffness;
  const double m = config.mass;
  const double configured = config.damping;
  if (!(m > 0) || !(k > 0) || !std::isfinite(dt) || dt > kMaxSimulatedSeconds) {
    position = target;
    velocity = 0;
    blend = 0;
    overshot = false;
    return;
  }
  const auto n = std::max<long>(1, static_cast<long>(std::ceil(dt / 0.001)));
  const double h = dt / static_cast<double>(n);
  const double critical = 2.0 * std::sqrt(k * m);
  const double strong = (std::isnan(configured) || std::isnan(critical)) ? critical : std::max(critical, configured);

  auto integrate = [&](double d) {
    velocity += h * (-(position - target) * k - d * velocity) / m;
    position += h * velocity;
    if (std::abs(position - target) < precision && std::abs(velocity) < precision) {
      position = target;
      velocity = 0;
      overshot = false;
      blend = 0;
      return true;
    }
    return false;
  };

  if (!config.clamp) {
    for (long i = 0; i < n; ++i) {
      if (velocity == 0 && position == target) break;
      blend = 0;
      integrate(overshot ? strong : configured);
    }
    return;
  }
  const double natural = std::sqrt(k / m);
  for (long i = 0; i < n; ++i) {
    if (velocity == 0 && position == target) break;
    const double e = position - target;
    const double closing = velocity * e;
    if (closing > 0) overshot = true;
    double d = configured;
    if (overshot) {
      d = strong;
    } else if (closing < 0) {
      d = configured + blend * (strong - configured);
    }
    if (closing < 0) {
      const double s = std::abs(e) * natural;
      const double r = std::abs(velocity);
      if (r <= 0.6 * s) {
        blend = 0;
      } else if (r >= 1.1 * s) {
        blend = 1;
      } else {
        const double w = (r / s - 0.6) / (1.1 - 0.6);
        blend = w * w * (3 - 2 * w);
      }
    } else {
      blend = 0;
    }
    integrate(d);
  }
}

namespace springs {

SpringConfig pointer_near_click() { return make(530, 40, 1, 0.01, false); }
SpringConfig pointer_smooth() { return make(470, 70, 3, 0.01, false); }
SpringConfig pointer_medium() { return make(340, 60, 3, 0.01, false); }
SpringConfig pointer_rapid() { return make(530, 40, 1, 0.01, false); }
SpringConfig pointer_rotation() { return make(320, 28, 1, 0.01, false); }
SpringConfig face() { return make(60, 15, 1, 0.0005, true); }

}  // namespace springs
}  // namespace palvoro
