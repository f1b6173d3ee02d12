#include "compositor/src/scene/spring.h"

#include <algorithm>
#include <array>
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

namespace {

// What every substep of one step shares.
struct Substep {
  double k = 0, m = 0, configured = 0, strong = 0, natural = 0, h = 0;
  bool clamp = false;
};

// Everything a step does before its substeps. Returns the number of
// substeps still to run (0 when the step is already done).
long prepare(Spring& s, const SpringConfig& config, double new_target, double dt) {
  if (!(dt > 0)) return 0;
  if (!std::isfinite(new_target)) {
    // Nowhere to go: the value stays where it is, at rest.
    s.target = new_target;
    s.velocity = 0;
    s.overshot = false;
    s.blend = 0;
    return 0;
  }
  if (!std::isfinite(s.position) || !std::isfinite(s.velocity)) {
    s.position = new_target;
    s.velocity = 0;
  }
  if (new_target != s.target || std::isnan(new_target) || std::isnan(s.target)) {
    s.target = new_target;
    s.overshot = false;
    s.blend = 0;
  }
  if (!(config.mass > 0) || !(config.stiffness > 0) || !std::isfinite(dt) || dt > kMaxSimulatedSeconds) {
    s.position = s.target;
    s.velocity = 0;
    s.blend = 0;
    s.overshot = false;
    return 0;
  }
  return std::max<long>(1, static_cast<long>(std::ceil(dt / 0.001)));
}

Substep substep_for(const SpringConfig& config, double dt, long n) {
  Substep p;
  p.k = config.stiffness;
  p.m = config.mass;
  p.configured = config.damping;
  p.h = dt / static_cast<double>(n);
  const double critical = 2.0 * std::sqrt(p.k * p.m);
  p.strong = (std::isnan(p.configured) || std::isnan(critical)) ? critical : std::max(critical, p.configured);
  p.natural = std::sqrt(p.k / p.m);
  p.clamp = config.clamp;
  return p;
}

// One substep; false (and nothing done) once the spring rests on its target.
inline bool substep(Spring& s, const Substep& p, double precision) {
  if (s.velocity == 0 && s.position == s.target) return false;
  double d = p.configured;
  if (!p.clamp) {
    s.blend = 0;
    if (s.overshot) d = p.strong;
  } else {
    const double e = s.position - s.target;
    const double closing = s.velocity * e;
    if (closing > 0) s.overshot = true;
    if (s.overshot) {
      d = p.strong;
    } else if (closing < 0) {
      d = p.configured + s.blend * (p.strong - p.configured);
    }
    if (closing < 0) {
      const double sp = std::abs(e) * p.natural;
      const double r = std::abs(s.velocity);
      if (r <= 0.6 * sp) {
        s.blend = 0;
      } else if (r >= 1.1 * sp) {
        s.blend = 1;
      } else {
        const double w = (r / sp - 0.6) / (1.1 - 0.6);
        s.blend = w * w * (3 - 2 * w);
      }
    } else {
      s.blend = 0;
    }
  }
  s.velocity += p.h * (-(s.position - s.target) * p.k - d * s.velocity) / p.m;
  s.position += p.h * s.velocity;
  if (std::abs(s.position - s.target) < precision && std::abs(s.velocity) < precision) {
    s.position = s.target;
    s.velocity = 0;
    s.overshot = false;
    s.blend = 0;
  }
  return true;
}

}  // namespace

void Spring::step(const SpringConfig& config, double new_target, double dt, double precision) {
  const long n = prepare(*this, config, new_target, dt);
  // A spring resting on its target stays there (its first substep would do
  // nothing); most springs of a frame rest.
  if (n == 0 || (velocity == 0 && position == target)) return;
  const Substep p = substep_for(config, dt, n);
  for (long i = 0; i < n; ++i) {
    if (!substep(*this, p, precision)) break;
  }
}

void springs::step_together(std::span<Spring* const> list, const SpringConfig& config,
                            std::span<const double> targets, double dt, std::span<const double> precisions) {
  constexpr std::size_t kMost = 16;
  const std::size_t count = std::min({list.size(), targets.size(), precisions.size(), kMost});
  long n = 0;
  std::array<bool, kMost> running{};
  for (std::size_t j = 0; j < count; ++j) {
    const long nj = prepare(*list[j], config, targets[j], dt);
    running[j] = nj > 0 && !(list[j]->velocity == 0 && list[j]->position == list[j]->target);
    n = std::max(n, nj);  // every spring that runs has the same count
  }
  std::size_t left = 0;
  for (std::size_t j = 0; j < count; ++j) left += running[j] ? 1 : 0;
  if (n == 0 || left == 0) return;
  const Substep p = substep_for(config, dt, n);
  for (long i = 0; i < n && left > 0; ++i) {
    for (std::size_t j = 0; j < count; ++j) {
      if (running[j] && !substep(*list[j], p, precisions[j])) {
        running[j] = false;
        --left;
      }
    }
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
