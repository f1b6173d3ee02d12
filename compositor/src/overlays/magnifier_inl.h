/*
 * Replays the spring that makes the lens trail the pointer, then places the lens in the output.
 * The replay runs only when phase_at finds a lens to show, and it keeps nothing between calls.
 */
#pragma once
// Template bodies of magnifier.h.

#include <algorithm>
#include <cmath>

#include "compositor/src/overlays/magnifier.h"
#include "compositor/src/scene/spring.h"

namespace palvoro::magnifier {

template <typename Focus>
Vec2 followed_focus(const SpringConfig& follow, double fps, double t, Focus&& focus) {
  const double F = std::max(fps, 1.0);
  auto target = [&](double at) -> Vec2 {
    const std::optional<Vec2> f = focus(at);
    // Without a pointer the lens aims at the middle of the screen.
    return f ? *f : Vec2{0.5, 0.5};
  };
  // Warm up from rest 0.6 s earlier, on the output's frame grid, so the
  // answer depends on t alone.
  const double start_frame = std::floor((t - 0.6) * F + 0.000001);
  double prev = start_frame / F;
  const Vec2 rest = target(prev);
  Spring sx = Spring::at_rest(rest.x);
  Spring sy = Spring::at_rest(rest.y);
  for (double j = start_frame + 1;; j += 1) {
    // The last step is cut short to land on t. At 30 fps and t = 1.01 the replay starts at frame
    // 12 and its final step runs from 1.0 to 1.01.
    const double tj = std::min(j / F, t);
    const double dt = tj - prev;
    if (dt > 0) {
      const Vec2 goal = target(tj);
      sx.step(follow, goal.x, dt, follow.precision);
      sy.step(follow, goal.y, dt, follow.precision);
    }
    prev = tj;
    if (tj >= t - 0.000000001) break;
  }
  return {sx.position, sy.position};
}

template <typename Focus>
std::optional<LensState> lens_at(std::span<const PlacedMagnifier> spans, const MagnifierStyle& style, double fps,
                                 const ShownFrame& frame, double t, Focus&& focus) {
  const std::optional<LensPhase> phase = phase_at(spans, style.transition_ms, t);
  if (!phase) return std::nullopt;
  const Vec2 f = followed_focus(style.follow, fps, t, focus);
  const double W = frame.output_size.x;
  const double H = frame.output_size.y;
  const double m = std::min(W, H);
  const double R = std::min(phase->radius * m, m / 2);
  LensState lens;
  lens.radius = R * phase->size_factor;
  lens.magnification = phase->magnification;
  lens.opacity = phase->opacity;
  const double cx = frame.screen_center.x - frame.screen_size.x / 2 + f.x * frame.screen_size.x;
  const double cy = frame.screen_center.y - frame.screen_size.y / 2 + f.y * frame.screen_size.y;
  // Limits use the full radius R, not the animated one, so the centre doesn't shift while the lens
  // grows. A 1920 px width with R = 200 allows 200 to 1720. The inner max keeps the bounds in
  // order, as std::clamp requires.
  lens.center.x = std::clamp(cx, R, std::max(W - R, R));
  lens.center.y = std::clamp(cy, R, std::max(H - R, R));
  return lens;
}

}  // namespace palvoro::magnifier
