/*
 * Turns a progress value into eased progress, the transform of one part, or the placement of the
 * two pictures of a join. The curves at the top run from 0 at x = 0 to 1 at x = 1, and the public
 * functions choose among them by feel. Before a curve is applied, NaN progress becomes 0 and other
 * values are clamped to 0..1. Nothing is kept between calls, so frames can be computed in any
 * order.
 */
#include "project/src/motion/motion.h"

#include <algorithm>
#include <cmath>

namespace palvoro {

namespace {

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double smooth(double x) { return (3 - 2 * x) * x * x; }
double quint(double x) { return 1 - std::pow(1 - x, 5); }
double cubic(double x) { return 1 - std::pow(1 - x, 3); }
// An ease-out that overshoots 1 slightly before settling.
double back(double x) { return 1 + 2.361264 * std::pow(x - 1, 3) + 1.361264 * std::pow(x - 1, 2); }

}  // namespace

double ease_progress(double x, Feel feel) {
  // NaN progress counts as the start rather than poisoning the frame.
  x = std::isnan(x) ? 0.0 : clamp01(x);
  switch (feel) {
    case Feel::Off:
      return 1.0;
    case Feel::Lively:
      return back(x);
    case Feel::Crisp:
      return cubic(x);
    case Feel::Calm:
      break;
  }
  return quint(x);
}

namespace transitions {

PartTransform part_transform(Entrance kind, Feel feel, double x, bool entering) {
  if (kind == Entrance::None || feel == Feel::Off) return {};
  x = std::isnan(x) ? 0.0 : clamp01(x);
  if (entering) {
    // The distance still to go: 1 at the start, 0 at rest. With the lively feel it dips below 0
    // while back() is above 1, so a rising part passes its resting place and returns. Calm at x =
    // 0.5 gives 0.03125, a Rise offset of 0.001875.
    const double f = feel == Feel::Crisp ? std::pow(1 - x, 3) : feel == Feel::Lively ? 1 - back(x) : std::pow(1 - x, 5);
    const double o = std::min(2.2 * x, 1.0);
    switch (kind) {
      case Entrance::Fade:
        return {0, 0, 1, x};
      case Entrance::Rise:
        return {0, 0.06 * f, 1 - 0.04 * f, o};
      case Entrance::Zoom:
        return {0, 0, 1 - 0.14 * f, o};
      case Entrance::Grow:
        return {0, 0, 1 + 0.12 * f, x};
      case Entrance::SlideLeft:
        return {0.35 * f, 0, 1 - 0.03 * f, o};
      case Entrance::SlideRight:
        return {-0.35 * f, 0, 1 - 0.03 * f, o};
      default:
        return {};
    }
  }
  // On the way out x counts down, so g is the elapsed share and h grows from 0 to 1. Crisp at x =
  // 0.25 gives g = 0.75, h of about 0.42 and, through d, opacity 0.45.
  const double g = clamp01(1 - x);
  const double h = feel == Feel::Crisp ? std::pow(g, 3) : std::pow(g, 4);
  const double d = std::min(1.8 * x, 1.0);
  switch (kind) {
    case Entrance::Fade:
      return {0, 0, 1, x};
    case Entrance::Rise:
      return {0, -0.05 * h, 1 - 0.04 * h, d};
    case Entrance::Zoom:
      return {0, 0, 1 - 0.14 * h, d};
    case Entrance::Grow:
      return {0, 0, 1 + 0.18 * h, x};
    case Entrance::SlideLeft:
      return {-0.35 * h, 0, 1 - 0.03 * h, d};
    case Entrance::SlideRight:
      return {0.35 * h, 0, 1 - 0.03 * h, d};
    default:
      return {};
  }
}

}  // namespace transitions

namespace joins {

JoinMotion join_motion(std::uint8_t kind, Feel feel, double x) {
  JoinMotion m;
  m.blend = kind == 1 || kind == 4;
  x = std::isnan(x) ? 0.0 : clamp01(x);
  // `blend` is set before this return, so a finished or motionless dissolve or zoom still reports
  // it; the incoming picture is at rest and the outgoing one hidden.
  if (kind == 0 || feel == Feel::Off || x >= 1) {
    m.out_opacity = 0;
    return m;
  }
  const double l = feel == Feel::Crisp ? cubic(x) : feel == Feel::Lively ? back(x) : quint(x);
  const double o = feel == Feel::Crisp ? cubic(x) : smooth(x);
  const double h = 1 - l;
  switch (kind) {
    case 2:  // float
      m.in_y = 0.05 * (1 - l);
      m.in_scale = 1 - 0.03 * (1 - l);
      m.in_opacity = smooth(std::min(x / 0.55, 1.0));
      m.out_scale = 1 - 0.02 * o;
      m.out_opacity = 1 - smooth(clamp01((x - 0.1) / 0.7));
      break;
    case 3: {  // push
      double p = smooth(x);
      if (feel == Feel::Crisp) {
        p = cubic(x);
      } else if (feel == Feel::Lively) {
        p = back(clamp01(std::pow(smooth(x), 0.6)));
      }
      // in_x and out_x stay one unit apart whatever p is, even while the lively curve takes p past
      // 1.
      m.in_x = 1 - p;
      m.out_x = -p;
      break;
    }
    case 4:  // zoom
      m.in_scale = 1 - 0.08 * h;
      m.out_scale = 1 + 0.22 * o;
      m.out_opacity = 1 - smooth(std::min(x / 0.8, 1.0));
      break;
    default:  // dissolve
      m.out_opacity = 1 - o;
      break;
  }
  return m;
}

}  // namespace joins

namespace placement {

bool is_identity(const std::array<double, 4>& p) {
  return p[0] == 0 && p[1] == 0 && std::abs(p[2] - 1) <= 1e-9 && p[3] >= 1;
}

}  // namespace placement
}  // namespace palvoro
