/*
 * Turns a moment within a callout's span into opacities, scales and progress values.
 * callout_motion starts from a fully shown state, lets the chosen kind overwrite what it animates,
 * with prog for timing and the Bézier curves for easing, and then multiplies the opacities by a
 * shared exit fade. Nothing is kept between calls, so moments can be asked for in any order.
 */
#include "compositor/src/cards/callout_motion.h"

#include <algorithm>
#include <cmath>

namespace palvoro {

bool CalloutMotionState::visible() const { return std::max({shape_opacity, card_opacity, line_opacity}) > 0; }

namespace cards {
namespace {

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A length of zero or less turns the ramp into a step at s, which also avoids dividing by zero.
float prog(float t, float s, float L) {
  if (L > 0) return clamp01((t - s) / L);
  return t >= s ? 1.0f : 0.0f;
}

// Bisects for the curve parameter whose x equals p, then returns y there. The search needs x to
// rise along the curve, which holds while x1 and x2 lie within 0 to 1. y may pass 1 on the way, as
// it does for overshoot.
float bezier(float p, float x1, float y1, float x2, float y2) {
  auto at = [](float s, float a, float b) {
    const float m = 1 - s;
    return 3 * m * m * s * a + 3 * m * s * s * b + s * s * s;
  };
  // The ends are exact: the search would leave a trace of opacity at 0.
  if (!(p > 0)) return 0;
  if (p >= 1) return 1;
  float lo = 0, hi = 1;
  for (int i = 0; i < 24; ++i) {
    const float mid = (lo + hi) / 2;
    if (at(mid, x1, x2) < p) lo = mid;
    else hi = mid;
  }
  return at((lo + hi) / 2, y1, y2);
}

}  // namespace

float cubic_bezier(float p, float x1, float y1, float x2, float y2) { return bezier(p, x1, y1, x2, y2); }
float ease_out(float p) { return bezier(p, 0.2f, 0.8f, 0.2f, 1.0f); }
float ease_in_out(float p) { return bezier(p, 0.45f, 0.05f, 0.25f, 1.0f); }
float overshoot(float p) { return bezier(p, 0.2f, 0.9f, 0.25f, 1.2f); }

CalloutMotionState callout_motion(CalloutMotion kind, bool lined, float t, float r, float T, std::uint64_t n) {
  CalloutMotionState s;
  s.time = t;
  // Returns before the exit fade, so a cut stays fully opaque whatever r is.
  if (kind == CalloutMotion::Cut) return s;
  const float P = std::max(T, 0.05f);
  s.ramp_in = ease_out(prog(t, 0, 0.38f * P));
  switch (kind) {
    case CalloutMotion::Fade: {
      const float m = ease_out(prog(t, 0, 0.32f * P));
      s.card_opacity = s.shape_opacity = s.line_opacity = m;
      break;
    }
    case CalloutMotion::Rise: {
      const float a = ease_out(prog(t, 0, 0.42f * P));
      s.card_opacity = a;
      s.card_lift = 0.9f * (1 - a);
      s.shape_opacity = s.line_opacity = ease_out(prog(t, 0.12f * P, 0.26f * P));
      if (lined) s.line_progress = ease_in_out(prog(t, 0.12f * P, 0.42f * P));
      break;
    }
    case CalloutMotion::Pop: {
      if (!(T > 0)) {
        const float m = clamp01(t / 0.2f);
        s.card_opacity = s.shape_opacity = s.line_opacity = m;
        break;
      }
      // With T = 1 the card grows from 0.55 to 1.05 by t = 0.273 and settles at 1 by t = 0.44.
      // Both branches give 1.05 at k = 0.62, so the scale does not jump where they meet.
      const float k = std::max(t / (0.44f * P), 0.0f);
      if (k < 0.62f) {
        const float c = ease_out(clamp01(k / 0.62f));
        s.card_opacity = c;
        s.card_scale = 0.55f + 0.5f * c;
      } else {
        s.card_opacity = 1;
        s.card_scale = 1.05f - 0.05f * ease_out(clamp01((k - 0.62f) / 0.38f));
      }
      const float q = prog(t, 0, 0.44f * P);
      s.shape_scale = 1.3f - 0.3f * overshoot(q);
      s.shape_opacity = ease_out(q);
      s.line_opacity = 1;
      s.line_progress = lined ? ease_in_out(prog(t, 0, 0.52f * P)) : ease_in_out(prog(t, 0.14f * P, 0.3f * P));
      break;
    }
    case CalloutMotion::Type: {
      s.card_opacity = ease_out(prog(t, 0, 0.14f * P));
      s.shape_opacity = s.line_opacity = ease_out(prog(t, 0, 0.2f * P));
      const float N = n < 5 ? 4.0f : float(n);
      const float D = std::min(0.045f * N, 1.4f) * P;
      const float f = prog(t, 0.12f * P, D);
      // Rounds down to whole characters. With n = 20 and T = 1, typing runs from t = 0.12 for 0.9
      // s; at t = 0.5, f is 0.422 and 8 of 20 characters show, giving 0.4.
      s.text_reveal = f >= 1 ? 1.0f : std::floor(f * N) / N;
      if (lined) s.line_progress = ease_in_out(prog(t, 0, 0.38f * P));
      break;
    }
    case CalloutMotion::Draw: {
      s.line_progress = lined ? ease_in_out(prog(t, 0, 0.62f * P)) : ease_in_out(prog(t, 0, 0.38f * P));
      const float sh = lined ? ease_out(prog(t, 0.42f * P, 0.26f * P)) : ease_out(prog(t, 0.3f * P, 0.26f * P));
      const float c = lined ? ease_out(prog(t, 0.38f * P, 0.3f * P)) : ease_out(prog(t, 0.2f * P, 0.3f * P));
      s.shape_opacity = sh;
      s.shape_scale = 0.6f + 0.4f * sh;
      s.card_opacity = c;
      s.card_scale = 0.92f + 0.08f * c;
      s.line_opacity = 1;
      break;
    }
    case CalloutMotion::Cut: break;
  }
  // The fade spans the last 0.24 P and multiplies the entrance, so a span too short for both still
  // ends at 0. With T = 1 and r = 0.12, e is 0.5 and g is 0.75.
  const float e = 1 - prog(r, 0, 0.24f * P);
  const float g = 1 - e * e;
  s.shape_opacity *= g;
  s.card_opacity *= g;
  s.line_opacity *= g;
  s.ramp_in *= g;
  return s;
}

}  // namespace cards
}  // namespace palvoro
