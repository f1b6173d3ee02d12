#pragma once
// A damped spring advanced in substeps of at most 1 ms. Springs are plain
// values: the scene re-simulates them from a fixed warm-up point for every
// time it is asked about, so nothing is carried between frames.

#include <span>

#include "compositor/src/style/zoom.h"

namespace palvoro {

struct Spring {
  double position = 0;
  double velocity = 0;  // units per second
  double target = 0;    // the last target given to `step`
  double blend = 0;     // how far the damping was raised toward critical on the way in (clamp mode)
  bool overshot = false;  // latched once the value moves away from its target (clamp mode)

  static Spring at_rest(double v) {
    Spring s;
    s.position = v;
    s.target = v;
    return s;
  }

  // Advances by `dt` seconds toward `target`; snaps to it when both distance
  // and speed are below `precision`.
  void step(const SpringConfig& config, double target, double dt, double precision);
  void step_default(const SpringConfig& config, double target, double dt) {
    step(config, target, dt, config.precision);
  }
};

namespace springs {

// The built-in configurations (stiffness, damping, mass, precision; no clamp
// unless said).
SpringConfig pointer_near_click();
SpringConfig pointer_smooth();
SpringConfig pointer_medium();
SpringConfig pointer_rapid();
SpringConfig pointer_rotation();
SpringConfig face();  // clamp on

// Advances springs of one configuration by the same `dt`, each toward its own
// target with its own precision, substep by substep side by side; each ends
// exactly where its own `step` would leave it. At most 16 springs.
void step_together(std::span<Spring* const> springs, const SpringConfig& config, std::span<const double> targets,
                   double dt, std::span<const double> precisions);

}  // namespace springs
}  // namespace palvoro
