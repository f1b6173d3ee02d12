#include "compositor/src/cards/callout_motion.h"

#include <algorithm>
#include <cmath>

namespace palvoro {

bool CalloutMotionState::visible() const { return std::max({shapeOpacity, cardOpacity, lineOpacity}) > 0; }

namespace cards {
namespace {

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float prog(float t, float s, float L) {
  if (L > 0) return clamp01((t - s) / L);
  return t >= s ? 1.0f : 0.0f;
}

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
  if (kind == CalloutMotion::Cut) return s;
  const float P = std::max(T, 0.05f);
  s.rampIn = ease_out(prog(t, 0, 0.38f * P));
  switch (kind) {
    case CalloutMotion::Fade: {
      const float m = ease_out(prog(t, 0, 0.32f * P));
      s.cardOpacity = s.shapeOpacity = s.lineOpacity = m;
      break;
    }
    case CalloutMotion::Rise: {
      const float a = ease_out(prog(t, 0, 0.42f * P));
      s.cardOpacity = a;
      s.cardLift = 0.9f * (1 - a);
      s.shapeOpacity = s.lineOpacity = ease_out(prog(t, 0.12f * P, 0.26f * P));
      if (lined) s.lineProgress = ease_in_out(prog(t, 0.12f * P, 0.42f * P));
      break;
    }
    case CalloutMotion::Pop: {
      if (!(T > 0)) {
        const float m = clamp01(t / 0.2f);
        s.cardOpacity = s.shapeOpacity = s.lineOpacity = m;
        break;
      }
      const float k = std::max(t / (0.44f * P), 0.0f);
      if (k < 0.62f) {
        const float c = ease_out(clamp01(k / 0.62f));
        s.cardOpacity = c;
        s.cardScale = 0.55f + 0.5f * c;
      } else {
        s.cardOpacity = 1;
        s.cardScale = 1.05f - 0.05f * ease_out(clamp01((k - 0.62f) / 0.38f));
      }
      const float q = prog(t, 0, 0.44f * P);
      s.shapeScale = 1.3f - 0.3f * overshoot(q);
      s.shapeOpacity = ease_out(q);
      s.lineOpacity = 1;
      s.lineProgress = lined ? ease_in_out(prog(t, 0, 0.52f * P)) : ease_in_out(prog(t, 0.14f * P, 0.3f * P));
      break;
    }
    case CalloutMotion::Type: {
      s.cardOpacity = ease_out(prog(t, 0, 0.14f * P));
      s.shapeOpacity = s.lineOpacity = ease_out(prog(t, 0, 0.2f * P));
      const float N = n < 5 ? 4.0f : float(n);
      const float D = std::min(0.045f * N, 1.4f) * P;
      const float f = prog(t, 0.12f * P, D);
      s.textReveal = f >= 1 ? 1.0f : std::floor(f * N) / N;
      if (lined) s.lineProgress = ease_in_out(prog(t, 0, 0.38f * P));
      break;
    }
    case CalloutMotion::Draw: {
      s.lineProgress = lined ? ease_in_out(prog(t, 0, 0.62f * P)) : ease_in_out(prog(t, 0, 0.38f * P));
      const float sh = lined ? ease_out(prog(t, 0.42f * P, 0.26f * P)) : ease_out(prog(t, 0.3f * P, 0.26f * P));
      const float c = lined ? ease_out(prog(t, 0.38f * P, 0.3f * P)) : ease_out(prog(t, 0.2f * P, 0.3f * P));
      s.shapeOpacity = sh;
      s.shapeScale = 0.6f + 0.4f * sh;
      s.cardOpacity = c;
      s.cardScale = 0.92f + 0.08f * c;
      s.lineOpacity = 1;
      break;
    }
    case CalloutMotion::Cut: break;
  }
  const float e = 1 - prog(r, 0, 0.24f * P);
  const float g = 1 - e * e;
  s.shapeOpacity *= g;
  s.cardOpacity *= g;
  s.lineOpacity *= g;
  s.rampIn *= g;
  return s;
}

}  // namespace cards
}  // namespace palvoro
