#include "compositor/src/scene/framing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "compositor/src/scene/spans.h"

namespace palvoro::camera {
namespace {

bool in(std::span<const Span> list, double t) { return spans::contains(list, t); }

bool instant(const std::optional<zoom::ZoomState>& z) { return z && z->instant; }

// One step of a framing walk: the time reached and the target aimed at.
struct WalkStep {
  double time = 0;
  CameraTarget target;
};

// The last framing walk on a thread: its steps and the spring values after
// each.
struct FramingWalk {
  SpringConfig config;
  std::vector<WalkStep> steps;
  std::vector<CameraMotion> states;
};

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The same step to the bit (values that are not numbers included).
bool same_step(const WalkStep& a, const WalkStep& b) {
  const CameraTarget &x = a.target, &y = b.target;
  return same_bits(a.time, b.time) && same_bits(x.scale, y.scale) && same_bits(x.offset.x, y.offset.x) &&
         same_bits(x.offset.y, y.offset.y) && same_bits(x.precision.x, y.precision.x) &&
         same_bits(x.precision.y, y.precision.y) && x.snap == y.snap;
}

// Targets compare exactly; a value that is not a number never matches.
bool same_framing(const CameraTarget& a, const CameraTarget& b) {
  return a.scale == b.scale && a.offset.x == b.offset.x && a.offset.y == b.offset.y;
}

}  // namespace

double CameraMotion::scale_value() const { return std::max(scale.position, kMinScale); }

ScreenLayout screen_layout_at(const FramingScene& scene, double t) {
  if (!scene.has_camera() || !scene.style().camera.enabled) return scene.screen_layout(t);
  CameraLayout layout = scene.camera_layout_at(t);
  if (in(scene.camera_off_spans(), t)) {
    layout = CameraLayout::Hidden;
  } else if (layout == CameraLayout::SideBySide) {
    if (scene.slide_shown_at(t) && !in(scene.camera_slide_spans(), t)) layout = CameraLayout::Hidden;
  } else if (layout == CameraLayout::Fullscreen) {
    if (in(scene.no_fullscreen_spans(), t)) layout = CameraLayout::Hidden;
  }
  const zoom::Rect camera =
      scene.camera_layer_rect(layout, false, scene.content_size_at(t), scene.camera_picture_size());
  return scene.screen_layout_with_camera(t, camera);
}

Vec2 focus_clear_of_camera(const FramingScene& scene, double t, const zoom::Rect& area) {
  if (!scene.has_camera() || !scene.style().camera.enabled || in(scene.camera_off_spans(), t)) return area.center;
  const CameraLayout layout = scene.camera_layout_at(t);
  if (layout != CameraLayout::Bubble && layout != CameraLayout::Cutout) return area.center;
  const zoom::Rect cam = scene.camera_layer_rect(layout, true, scene.content_size_at(t), scene.camera_picture_size());

  // Work along the area's longer side (x when it is at least as wide as tall).
  const bool along_x = area.size.x >= area.size.y;
  auto lo = [](const zoom::Rect& r, bool x) { return x ? r.center.x - r.size.x / 2 : r.center.y - r.size.y / 2; };
  auto hi = [](const zoom::Rect& r, bool x) { return x ? r.center.x + r.size.x / 2 : r.center.y + r.size.y / 2; };
  const double n = lo(area, along_x), f = hi(area, along_x);
  const double g = lo(cam, along_x), a = hi(cam, along_x);
  const double n2 = lo(area, !along_x), f2 = hi(area, !along_x);
  const double g2 = lo(cam, !along_x), a2 = hi(cam, !along_x);
  if (a <= n || f <= g || a2 <= n2 || f2 <= g2) return area.center;

  const double area_mid = along_x ? area.center.x : area.center.y;
  const double cam_mid = along_x ? cam.center.x : cam.center.y;
  double free_from = n, free_to = std::max(g, n);
  if (cam_mid < area_mid) {
    free_from = std::min(a, f);
    free_to = f;
  }
  // When the camera leaves less than half the area free, moving the focus
  // would not clear it anyway.
  if ((f - n) / 2 > free_to - free_from) return area.center;
  const double mid = (free_from + free_to) / 2;
  return along_x ? Vec2{mid, area.center.y} : Vec2{area.center.x, mid};
}

CameraTarget target_at(const FramingScene& scene, double previous, double t) {
  const ScreenLayout l = screen_layout_at(scene, std::max(t, 0.0));
  const Style& style = scene.style();
  const auto segments = scene.zoom_segments();
  const bool early = style.zoom.start_animation_early;

  CameraTarget out;
  out.precision = {0.25 / std::max(l.screen_size.x, 1.0), 0.25 / std::max(l.screen_size.y, 1.0)};

  std::optional<zoom::ZoomState> z;
  if (t >= 0) {
    // During a join the framing holds the zoom in force when the join began,
    // unless an instant zoom is involved on either side.
    double zt = t;
    if (auto join = scene.join_start_at(t)) {
      if (!instant(zoom::state_at(segments, early, t)) && !instant(zoom::state_at(segments, early, *join))) {
        zt = *join;
      }
    }
    z = zoom::state_at(segments, early, zt);
  }

  if (z) {
    const zoom::Rect area{l.area_center, l.area_size};
    const Vec2 anchor = focus_clear_of_camera(scene, t, area);
    const zoom::Rect r = zoom::screen_rect({l.screen_center, l.screen_size}, area, z->focus, z->scale,
                                           style.output.avoid_empty_zoom_area, anchor);
    out.offset = {(r.center.x - l.screen_center.x) / std::max(l.screen_size.x, 1.0),
                  (r.center.y - l.screen_center.y) / std::max(l.screen_size.y, 1.0)};
    out.scale = r.size.x / std::max(l.screen_size.x, 1e-9);
  }

  bool snap = instant(z);
  for (const ZoomSegment& seg : segments) {
    if (seg.instant && previous < seg.end && seg.end <= t) snap = true;
  }
  if (!snap && previous >= 0 && scene.cut_between(previous, t)) snap = true;
  out.snap = snap;
  return out;
}

double settle_time(const SpringConfig& config) {
  struct Entry {
    SpringConfig config;
    double seconds = 0;
  };
  thread_local std::optional<Entry> cache;
  if (cache && cache->config == config) return cache->seconds;

  constexpr double kStep = 1.0 / 120.0;
  constexpr double kThreshold = 0.000030517578125;  // 2^-15
  constexpr double kGoal = 8.0;
  constexpr double kLongest = 5.0;
  Spring s = Spring::at_rest(0);
  double elapsed = 0;
  while (!(s.position == kGoal && s.velocity == 0) && elapsed < kLongest) {
    s.step(config, kGoal, kStep, kThreshold);
    elapsed += kStep;
  }
  const double seconds = std::min(1.25 * elapsed + 0.1, kLongest);
  cache = Entry{config, seconds};
  return seconds;
}

CameraMotion motion_at(const FramingScene& scene, double t) {
  const Style& style = scene.style();
  const SpringConfig& spring = style.zoom.screen_spring;
  const double fps = std::max<double>(style.fps, 1);
  const double settle = settle_time(spring);
  const double g = std::ceil(settle * fps);
  const double limit = g + std::ceil(2 * fps);
  // Kept in floating point so that a time far out (or not a number) cannot
  // overflow a frame counter; the walk is bounded by `limit` either way.
  const double m = std::ceil((t - 1e-9) * fps);

  // Reused between calls on one thread: the walk is a few hundred frames.
  thread_local std::vector<CameraTarget> targets;
  thread_local std::vector<double> times;
  targets.clear();
  times.clear();
  std::size_t u = 0;
  std::size_t s = 0;
  for (std::size_t v = 0;; ++v) {
    const double frame = m - static_cast<double>(v);
    const double tv = v == 0 ? t : frame / fps;
    targets.push_back(target_at(scene, (frame - 1) / fps, tv));
    times.push_back(tv);
    if (v > 0 && !same_framing(targets[v], targets[v - 1])) u = v;
    if (targets[v].snap) {
      s = v;
      break;
    }
    if (tv < 0 || static_cast<double>(v - u) >= g) {
      s = u;
      break;
    }
    if (static_cast<double>(v) >= limit) {
      s = v;
      break;
    }
  }

  auto rest_on = [](const CameraTarget& e) {
    return CameraMotion{Spring::at_rest(e.scale), Spring::at_rest(e.offset.x), Spring::at_rest(e.offset.y)};
  };

  // The springs start at rest on the oldest target of the walk and are
  // stepped forward through the rest. The values after each step depend on
  // nothing but the configuration and the times and targets up to there, so
  // when the previous walk on this thread (the frame before, or the other end
  // of this frame's shutter) began with exactly the same ones, its values are
  // taken up to where the two walks part.
  thread_local FramingWalk memo;
  if (!(memo.config == spring)) {
    memo.config = spring;
    memo.steps.clear();
    memo.states.clear();
  }
  std::size_t keep = 0;
  while (keep < memo.steps.size() && keep <= s && same_step(memo.steps[keep], {times[s - keep], targets[s - keep]})) {
    ++keep;
  }
  memo.steps.resize(keep);
  memo.states.resize(keep);

  CameraMotion motion = keep > 0 ? memo.states[keep - 1] : CameraMotion{};
  const std::array<Spring*, 3> chain{&motion.scale, &motion.offset_x, &motion.offset_y};
  for (std::size_t k = keep; k <= s; ++k) {
    const std::size_t n = s - k;
    const CameraTarget& e = targets[n];
    if (k == 0 || e.snap) {
      motion = rest_on(e);
    } else {
      const double dt = times[n] - times[n + 1];
      // The three springs are independent: stepping them side by side lets
      // their substeps overlap, with the same values as one after another.
      const std::array<double, 3> goal{e.scale, e.offset.x, e.offset.y};
      const std::array<double, 3> precision{std::min(e.precision.x, e.precision.y), e.precision.x, e.precision.y};
      springs::step_together(chain, spring, goal, dt, precision);
    }
    memo.steps.push_back({times[n], e});
    memo.states.push_back(motion);
  }
  return motion;
}

}  // namespace palvoro::camera
