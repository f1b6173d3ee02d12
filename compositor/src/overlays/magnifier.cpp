/*
 * Finds the lens's opening phase at one output time from the placed spans, and the pointer's place
 * within the visible crop. The scene version of lens_at hands focus_at as a callback to the
 * template, which asks for the focus at many times and not just at t. The finished state is then
 * packed into floats for the GPU.
 */
#include "compositor/src/overlays/magnifier.h"

#include <algorithm>
#include <cmath>

namespace palvoro::magnifier {
namespace {

double smoothstep01(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

// B continues A when it starts within 0.4 s after A's end.
bool continues(const PlacedMagnifier& a, const PlacedMagnifier& b) {
  // The small tolerance absorbs rounding where B starts exactly at A's end; a real overlap doesn't
  // count. If A ends at 2.0, a B at 2.3 continues it and one at 2.5 doesn't.
  return b.start >= a.end - 0.000000001 && b.start < a.end + 0.4;
}

double ease_out_cubic(double x) {
  const double r = 1 - std::clamp(x, 0.0, 1.0);
  return 1 - r * r * r;
}

}  // namespace

std::optional<Vec2> pointer_px(std::span<const TimedPoint> samples, double t) {
  if (samples.empty()) return std::nullopt;
  if (t <= samples.front().t) return Vec2{samples.front().x, samples.front().y};
  if (t >= samples.back().t) return Vec2{samples.back().x, samples.back().y};
  // Needs samples sorted by time. The two returns above guarantee a sample on each side of t, so
  // both it - 1 and it can be read.
  const auto it = std::upper_bound(samples.begin(), samples.end(), t,
                                   [](double v, const TimedPoint& p) { return v < p.t; });
  const TimedPoint& a = *(it - 1);
  const TimedPoint& b = *it;
  const double gap = b.t - a.t;
  if (gap > 0.25) return Vec2{a.x, a.y};  // the pointer is held over gaps
  const double u = (t - a.t) / std::max(gap, 0.000000001);
  return Vec2{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
}

std::optional<Vec2> focus_at(std::span<const TimedPoint> samples, Vec2 frame_size, const Rect01& crop, double t) {
  const std::optional<Vec2> p = pointer_px(samples, t);
  if (!p) return std::nullopt;
  const double fx = p->x / std::max(frame_size.x, 0.000000001);
  const double fy = p->y / std::max(frame_size.y, 0.000000001);
  const Rect01 c = crop.clamped();
  // Not limited to 0..1: a pointer outside the crop gives a value beyond it. With a crop from 0.25
  // and 0.5 wide, the frame's middle maps to (0.5 - 0.25) / 0.5 = 0.5.
  return Vec2{(fx - c.x) / c.width, (fy - c.y) / c.height};
}

std::optional<Vec2> focus_at(const Scene& scene, double t) {
  if (scene.pointer.samples.empty()) return std::nullopt;
  return focus_at(scene.pointer.samples, scene.video_size, scene.crop_at(t), t);
}

std::optional<LensPhase> phase_at(std::span<const PlacedMagnifier> spans, double transition_ms, double t) {
  if (spans.empty()) return std::nullopt;
  const double g = std::max(transition_ms / 1000, 0.001);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const PlacedMagnifier& s = spans[i];
    if (s.start <= t && t < s.end) {
      // Opening and closing each get at most half the span, so a short lens still opens fully. A
      // 0.2 s span with a 300 ms transition uses 0.1 s; after 0.05 s opacity is 0.875 and the size
      // factor about 0.94.
      const double o = std::min(g, std::max((s.end - s.start) / 2, 0.001));
      // Only the neighbours in the list are checked, so spans must be in time order. A side joined
      // to a neighbour skips its animation.
      const bool after = i > 0 && continues(spans[i - 1], s);
      const bool before = i + 1 < spans.size() && continues(s, spans[i + 1]);
      const double open = after ? 1.0 : ease_out_cubic((t - s.start) / o);
      const double close = before ? 1.0 : ease_out_cubic((s.end - t) / o);
      LensPhase p;
      p.opacity = std::min(open, close);
      p.size_factor = 0.55 + 0.45 * p.opacity;
      p.magnification = s.magnification;
      p.radius = s.radius;
      return p;
    }
    if (i + 1 < spans.size()) {
      const PlacedMagnifier& b = spans[i + 1];
      // In the short gap between joined spans the lens stays open and glides to the next values:
      // halfway from 2x to 3x it shows 2.5x.
      if (continues(s, b) && s.end <= t && t < b.start) {
        const double k = smoothstep01((t - s.end) / std::max(b.start - s.end, 0.000001));
        LensPhase p;
        p.opacity = 1;
        p.size_factor = 1;
        p.magnification = s.magnification + (b.magnification - s.magnification) * k;
        p.radius = s.radius + (b.radius - s.radius) * k;
        return p;
      }
    }
  }
  return std::nullopt;
}

std::optional<LensState> lens_at(const Scene& scene, const ShownFrame& frame, double t) {
  const MagnifierStyle& style = scene.style.overlays.magnifier;
  return lens_at(std::span<const PlacedMagnifier>(scene.magnifiers), style, double(scene.style.fps), frame, t,
                 [&](double at) { return focus_at(scene, at); });
}

LensUniforms lens_uniforms(const LensState& lens, const MagnifierStyle& style, Vec2 output_size) {
  LensUniforms u{};
  u.center[0] = float(lens.center.x);
  u.center[1] = float(lens.center.y);
  u.radius = float(lens.radius);
  u.magnification = float(lens.magnification);
  u.output_size[0] = float(output_size.x);
  u.output_size[1] = float(output_size.y);
  // Style values are brought into range here, so the record stays bounded whatever the style
  // holds; refraction has only a lower limit.
  u.bevel = float(std::clamp(style.bevel, 0.01, 1.0));
  u.refraction = float(std::max(style.refraction, 0.0));
  u.aberration = float(std::clamp(style.chromatic_aberration, 0.0, 1.0));
  u.shadow = float(std::clamp(style.shadow, 0.0, 1.0));
  u.glass = style.glass ? 1.0f : 0.0f;
  u.opacity = float(lens.opacity);
  return u;
}

}  // namespace palvoro::magnifier
