#pragma once
// How a callout's card and shape come in and go out: the animation state at
// a moment of its span, a pure function of time.

#include <cstdint>

#include "project/src/callouts.h"

namespace palvoro {

struct CalloutMotionState {
  float shape_opacity = 1;
  float shape_scale = 1;
  float card_opacity = 1;
  float card_scale = 1;
  float card_lift = 0;  // in font sizes
  float line_progress = 1;
  float line_opacity = 1;
  float text_reveal = 1;
  float time = 0;
  float ramp_in = 1;

  bool visible() const;
};

namespace cards {

// The three easing curves (cubic Béziers from (0, 0) to (1, 1)).
float ease_out(float p);
float ease_in_out(float p);
float overshoot(float p);
// A cubic Bézier easing from (0, 0) through (x1, y1), (x2, y2) to (1, 1).
float cubic_bezier(float p, float x1, float y1, float x2, float y2);

// `lined`: the look draws a line or an outline. t: seconds since the start,
// r: seconds until the end, T: the motion time, n: characters of the text.
CalloutMotionState callout_motion(CalloutMotion kind, bool lined, float t, float r, float T, std::uint64_t n);

}  // namespace cards
}  // namespace palvoro
