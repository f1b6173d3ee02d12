/*
 * Computes where the zoomed screen is at any time t, including its spring motion, from the scene
 * alone. motion_at walks back frame by frame, asking target_at for each frame's goal, until it
 * finds a moment when the springs can be taken as at rest, then replays them forward to t.
 * target_at combines the zoom state with the screen layout and with an anchor that avoids the
 * camera picture. Because no motion is carried over from earlier calls, times can be asked for in
 * any order; the thread-local data is only a cache and reused storage.
 */
#include "compositor/src/camera/framing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "compositor/src/scene/spans.h"

namespace palvoro::camera {
namespace {

bool in(std::span<const Span> list, double t) { return spans::contains(list, t); }

bool instant(const std::optional<zoom::ZoomState>& z) { return z && z->instant; }

// Targets compare exactly; a value that is not a number never matches.
bool same_framing(const CameraTarget& a, const CameraTarget& b) {
  return a.scale == b.scale && a.offset.x == b.offset.x && a.offset.y == b.offset.y;
}

}  // namespace

// The floor applies only to the value handed out; the spring itself keeps its position.
double CameraMotion::scale_value() const { return std::max(scale.position, kMinScale); }

ScreenLayout screen_layout_at(const FramingScene& scene, double t) {
  if (!scene.has_camera() || !scene.style().camera.enabled) return scene.screen_layout(t);
  CameraLayout layout = scene.camera_layout_at(t);
  if (in(scene.camera_off_spans(), t)) {
    layout = CameraLayout::Hidden;
  } else if (layout == CameraLayout::SideBySide) {
    // Side by side gives way while a slide is shown, unless t lies in a camera slide span. Hidden
    // still goes through camera_layer_rect below, so the screen is laid out against that result.
    if (scene.slide_shown_at(t) && !in(scene.camera_slide_spans(), t)) layout = CameraLayout::Hidden;
  } else if (layout == CameraLayout::Fullscreen) {
    if (in(scene.no_fullscreen_spans(), t)) layout = CameraLayout::Hidden;
  }
  const zoom::Rect camera =
      scene.camera_layer_rect(layout, false, scene.content_size_at(t), scene.camera_picture_size());
  return scene.screen_layout_with_camera(t, camera);
}

// Returns the centre of the strip the camera leaves free, or the area's centre when there is
// nothing to avoid. For an area from 0 to 100 with a camera from 70 to 100, the free strip is 0 to
// 70 and the focus moves to 35.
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
  // The camera matters only if it overlaps the area on both axes; touching edges do not count.
  if (a <= n || f <= g || a2 <= n2 || f2 <= g2) return area.center;

  const double area_mid = along_x ? area.center.x : area.center.y;
  const double cam_mid = along_x ? cam.center.x : cam.center.y;
  // Assumes the camera sits on the far side, leaving the strip before it free; the branch below
  // handles the near side. Clamping to the area makes the strip empty, not negative, when the
  // camera covers that edge.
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

// `previous` is the time of the frame before t and serves only to detect snaps between the two.
// When no zoom applies, as for any negative t, scale and offset keep their CameraTarget defaults.
CameraTarget target_at(const FramingScene& scene, double previous, double t) {
  const ScreenLayout l = screen_layout_at(scene, std::max(t, 0.0));
  const Style& style = scene.style();
  const auto segments = scene.zoom_segments();
  const bool early = style.zoom.start_animation_early;

  CameraTarget out;
  // A quarter of a layout unit, expressed in the same fraction of the screen size as the offsets.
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
    // Catches an instant zoom that ended since the previous frame. The state at t may no longer
    // mention it, yet the return from it must jump too.
    if (seg.instant && previous < seg.end && seg.end <= t) snap = true;
  }
  if (!snap && previous >= 0 && scene.cut_between(previous, t)) snap = true;
  out.snap = snap;
  return out;
}

// Estimates how long a spring needs to come to rest by simulating a move from 0 to 8. Each thread
// remembers the last configuration, so repeated calls with the same spring skip the simulation.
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
  // The exact comparison ends the loop only once the spring lands on the goal; kLongest ends it
  // for springs that do not.
  while (!(s.position == kGoal && s.velocity == 0) && elapsed < kLongest) {
    s.step(config, kGoal, kStep, kThreshold);
    elapsed += kStep;
  }
  // Adds a margin, so a spring that needs 1 second reports 1.35, with 5 seconds as the upper
  // limit.
  const double seconds = std::min(1.25 * elapsed + 0.1, kLongest);
  cache = Entry{config, seconds};
  return seconds;
}

CameraMotion motion_at(const FramingScene& scene, double t) {
  const Style& style = scene.style();
  const SpringConfig& spring = style.zoom.screen_spring;
  const double fps = std::max<double>(style.fps, 1);
  const double settle = settle_time(spring);
  // The number of frames a target must hold still before the springs count as settled; `limit`
  // allows two more seconds of walking. A settle time of 0.5 s at 30 fps gives 15 and 75 frames.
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
    // The first entry is t itself, and the rest lie on the frame grid. At 30 fps, t = 1.01 gives m
    // = 31, so the walk visits 1.01, then frame 30 at 1.0, then frame 29.
    const double tv = v == 0 ? t : frame / fps;
    targets.push_back(target_at(scene, (frame - 1) / fps, tv));
    times.push_back(tv);
    // Index v counts backwards in time, so u marks the oldest end of the latest change: targets
    // from u to v are all equal.
    if (v > 0 && !same_framing(targets[v], targets[v - 1])) u = v;
    // A snap puts the springs at rest on its target, so nothing earlier can affect the result.
    if (targets[v].snap) {
      s = v;
      break;
    }
    // Once the target has held for g frames up to u, or the walk has passed the start of the
    // recording, the springs are taken as at rest at u.
    if (tv < 0 || static_cast<double>(v - u) >= g) {
      s = u;
      break;
    }
    // A target that keeps changing would otherwise prolong the walk without end. The springs then
    // start at rest on the oldest target visited.
    if (static_cast<double>(v) >= limit) {
      s = v;
      break;
    }
  }

  auto rest_on = [](const CameraTarget& e) {
    return CameraMotion{Spring::at_rest(e.scale), Spring::at_rest(e.offset.x), Spring::at_rest(e.offset.y)};
  };
  CameraMotion motion = rest_on(targets[s]);
  const std::array<Spring*, 3> chain{&motion.scale, &motion.offset_x, &motion.offset_y};
  // Replays from the oldest entry towards t, each step heading for the newer frame's target. When
  // s is 0 the loop does not run and the result rests on the target at t.
  for (std::size_t n = s; n >= 1; --n) {
    const CameraTarget& e = targets[n - 1];
    if (e.snap) {
      motion = rest_on(e);
      continue;
    }
    // Usually one frame, but shorter for the last step when t falls between frames: 0.01 s in the
    // example of t = 1.01.
    const double dt = times[n - 1] - times[n];
    // The three springs are independent: stepping them side by side lets
    // their substeps overlap, with the same values as one after another.
    const std::array<double, 3> goal{e.scale, e.offset.x, e.offset.y};
    // Scale affects both axes, so it uses the finer of the two precisions.
    const std::array<double, 3> precision{std::min(e.precision.x, e.precision.y), e.precision.x, e.precision.y};
    springs::step_together(chain, spring, goal, dt, precision);
  }
  return motion;
}

}  // namespace palvoro::camera
