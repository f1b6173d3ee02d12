// The pointer at one output time: springs re-run over the second before the
// time on the output frame grid, starting from rest, so the same time always
// gives the same pointer on any thread.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/spring.h"

namespace palvoro {

namespace {

constexpr double kPi = std::numbers::pi;

template <class T>
std::size_t upper_t(const std::vector<T>& v, double t) {
  return static_cast<std::size_t>(
      std::upper_bound(v.begin(), v.end(), t, [](double x, const T& e) { return x < e.t; }) - v.begin());
}

std::size_t upper_d(const std::vector<double>& v, double t) {
  return static_cast<std::size_t>(std::upper_bound(v.begin(), v.end(), t) - v.begin());
}

double wrap180(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a + 180, 360);
  if (a < 0) a += 360;
  return a - 180;
}

double click_effect_seconds(const CursorSettings& s) {
  const double base = std::max(s.click_effect_ms, 1.0);
  double ms = base;
  switch (s.click_style) {
    case ClickStyle::Circle: ms = 0.85 * base; break;
    case ClickStyle::Ripple: ms = std::max(s.ripple_ms, 1.0); break;
    case ClickStyle::Ring:
    case ClickStyle::Burst: ms = base; break;
    case ClickStyle::Focus: ms = 2.2 * base; break;
    case ClickStyle::Label: ms = 2.9 * base; break;
    case ClickStyle::Mark: ms = 3.3 * base; break;
  }
  return std::isfinite(ms) ? ms / 1000 : base / 1000;
}

// The warm-up start index on the frame grid, saturating; 0 for NaN.
long long grid_index(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f >= 9.0e18) return std::numeric_limits<long long>::max() / 2;
  if (f <= -9.0e18) return std::numeric_limits<long long>::min() / 2;
  return static_cast<long long>(f);
}

}  // namespace

CursorSettings Scene::pointer_settings_at(double t) const {
  CursorSettings s = style.cursor;
  if (auto theme = pointer.style_at(t)) {
    s.theme = *theme;
    s.colors.reset();
    s.vector_cursors = VectorCursors::Always;
  }
  return s;
}

namespace {

// Whether sample i only says where the pointer stands as a stretch begins:
// it is the last of the samples at an entry's time (a sample of the
// recording at that very time comes before it).
bool stand_in(const PointerTrack& p, std::size_t i) {
  if (!times::contains(p.entries, p.samples[i].t)) return false;
  return i + 1 == p.samples.size() || !(std::abs(p.samples[i + 1].t - p.samples[i].t) < 1e-6);
}

}  // namespace

double Scene::pointer_visibility_at(const CursorSettings& s, double t) const {
  const PointerTrack& p = pointer;
  if (spans::contains(p.hidden_spans, t)) return 0;
  if (s.hide_while_typing && s.hide_after_keystrokes > 0) {
    const std::size_t n = s.hide_after_keystrokes;
    const std::size_t k = upper_d(p.keystrokes, t);
    if (k >= n) {
      const double window = s.hide_window_ms / 1000;
      std::optional<double> last;
      for (std::size_t end = k; end >= n; --end) {
        if (p.keystrokes[end - 1] - p.keystrokes[end - n] <= window) {
          last = p.keystrokes[end - 1];
          break;
        }
      }
      if (last) {
        std::size_t i = upper_t(p.samples, *last);
        while (i < p.samples.size() && stand_in(p, i)) ++i;
        const bool moved = i < p.samples.size() && p.samples[i].t <= t;
        if (!moved) return 0;
      }
    }
  }
  if (s.hide_when_idle_ms) {
    std::size_t i = upper_t(p.samples, t);
    while (i > 0 && stand_in(p, i - 1)) --i;
    if (i == 0) return 0;
    if (t - p.samples[i - 1].t > *s.hide_when_idle_ms / 1000) return 0;
  }
  return 1;
}

namespace {

// The movement spring the settings ask for, with its precision.
std::pair<SpringConfig, double> movement_spring(const CursorSettings& s) {
  SpringConfig move = springs::pointer_medium();
  double move_precision = 0.01;
  if (s.movement_spring) {
    move = *s.movement_spring;
    move_precision = s.movement_spring->precision;
  } else if (s.smoothing == CursorSmoothing::Smooth) {
    move = springs::pointer_smooth();
  } else if (s.smoothing == CursorSmoothing::Rapid) {
    move = springs::pointer_rapid();
  }
  return {move, move_precision};
}

// The pointer's springs and smoothed measures at the end of its walk over
// the frames of the second before a time.
struct PointerWalk {
  Spring sx, sy, rot;
  Vec2 vel;
  double hspeed;
  double visibility;
  double scale;
};

// The walk from rest one second before t, on the output frame grid: the
// position springs towards the goal (or at rest on raw points, cuts, presses
// and teleports), the travel speed, the directional tilt, visibility and the
// pressed scale.
template <typename GoalAt, typename RawAt, typename PressNear>
PointerWalk walk_pointer(const Scene& scene, const PointerTrack& p, const CursorSettings& s, double t, double fps,
                         GoalAt&& goal_at, RawAt&& raw_at, PressNear&& press_near) {
  const auto [move, move_precision] = movement_spring(s);
  const SpringConfig near = springs::pointer_near_click();
  const SpringConfig turn = springs::pointer_rotation();

  long long k = grid_index((t - 1) * fps + 1e-6);
  const double t0 = static_cast<double>(k) / fps;
  const Vec2 g0 = goal_at(t0);
  Spring sx = Spring::at_rest(g0.x);
  Spring sy = Spring::at_rest(g0.y);
  Spring rot = Spring::at_rest(0);
  Vec2 vel{0, 0};
  double hspeed = 0;
  double visibility = scene.pointer_visibility_at(s, t0);
  double scale = p.pressed_at(t0) ? s.pressed_scale : 1.0;
  Vec2 prev_raw = raw_at(t0);
  double prev = t0;
  const bool directional = s.tilt && s.rotation_mode == RotationMode::Directional;

  // At most one frame step per frame of the second before t; the bound keeps
  // a time that is not a number or far beyond the grid from looping.
  for (long long steps = 0; prev < t - 1e-9 && steps <= static_cast<long long>(fps) + 2; ++steps) {
    ++k;
    double tau = static_cast<double>(k) / fps;
    if (tau > t || std::abs(tau - t) < 1e-9) tau = t;
    const double dt = tau - prev;
    const Vec2 target = goal_at(tau);
    const Vec2 raw = raw_at(tau);
    const bool cut = times::any_in(p.jumps, prev - 1e-9, tau + 1e-9);
    const bool glide = times::any_in(p.glides, prev - 1e-9, tau + 1e-9);
    auto rest_at = [&](Vec2 v) {
      sx = Spring::at_rest(v.x);
      sy = Spring::at_rest(v.y);
    };
    const double jump = std::hypot(raw.x - prev_raw.x, raw.y - prev_raw.y);
    Vec2 step_vel{0, 0};
    if (!s.smooth_movement || spans::contains(p.raw_spans, tau)) {
      rest_at(raw);
    } else if (cut) {
      // A stretch of recording (the video's start among them) begins with
      // the pointer where the recording has it then; from there it heads
      // for a click that comes soon, rather than standing on it already.
      rest_at(raw);
    } else if (p.pressed_at(tau)) {
      rest_at(target);
    } else if (!glide && jump > s.teleport_distance) {
      rest_at(target);
    } else {
      const bool is_near = press_near(tau);
      const SpringConfig& c = is_near ? near : move;
      const double prec = is_near ? 0.01 : move_precision;
      sx.step(c, target.x, dt, prec);
      sy.step(c, target.y, dt, prec);
      step_vel = {sx.velocity, sy.velocity};
    }
    const double dt_ms = 1000 * dt;
    const double a = 1 - std::exp(-dt_ms / 100);
    vel.x += a * (step_vel.x / 1000 - vel.x);
    vel.y += a * (step_vel.y / 1000 - vel.y);
    if (directional) {
      const double sp = std::hypot(vel.x, vel.y);
      double goal = 0;
      if (sp > 1e-4) {
        const double travel = wrap180(std::atan2(vel.y, vel.x) * 180 / kPi + 112.5);
        goal = rot.position + wrap180(travel - rot.position);
        goal = std::clamp(goal, -135.0, 135.0) * std::clamp((sp - 0.15) / 0.6, 0.0, 1.0);
      }
      rot.step(turn, goal, dt, turn.precision);
    }
    hspeed += (1 - std::exp(-dt_ms / std::max(s.tilt_smoothing_ms, 0.001))) * (step_vel.x / 1000 - hspeed);
    if (spans::contains(p.hidden_spans, tau)) {
      visibility = 0;
    } else {
      visibility += a * (scene.pointer_visibility_at(s, tau) - visibility);
    }
    const double scale_goal = p.pressed_at(tau) ? s.pressed_scale : 1.0;
    scale += (1 - std::exp(-dt_ms / 40)) * (scale_goal - scale);
    prev_raw = raw;
    prev = tau;
  }
  return PointerWalk{sx, sy, rot, vel, hspeed, visibility, scale};
}

// The click effects showing at t, newest first, at most three.
void add_click_effects(PointerState& out, const Scene& scene, const PointerTrack& p, const CursorSettings& s,
                       double t, std::size_t pi) {
  const double D = std::max(click_effect_seconds(s), 0.001);
  for (std::size_t i = pi; i-- > 0 && out.clicks.size() < 3;) {
    const TimedPoint& press = p.presses[i];
    const double progress = (t - press.t) / D;
    if (!(progress < 1)) break;
    ClickEffect e;
    e.position = scene.frame_point_at(t, press.x, press.y);
    e.progress = progress;
    e.target = p.click_target_at(press.t);
    e.secondary = times::contains(p.secondary_presses, press.t);
    e.multi = times::contains(p.multi_presses, press.t);
    out.clicks.push_back(e);
  }
}

}  // namespace

std::optional<PointerState> Scene::pointer_at(double t) const {
  const CursorSettings s = pointer_settings_at(t);
  const PointerTrack& p = pointer;
  if (!s.visible || p.samples.empty()) return std::nullopt;
  const double fps = std::max(1.0, static_cast<double>(style.fps));
  const double lookahead = s.click_lookahead_ms / 1000;
  const double rapid = s.rapid_window_ms / 1000;

  auto raw_at = [&](double tau) {
    const std::size_t i = upper_t(p.samples, tau);
    const TimedPoint& e = i == 0 ? p.samples.front() : p.samples[i - 1];
    return Vec2{e.x, e.y};
  };
  auto goal_at = [&](double tau) {
    const std::size_t i = upper_t(p.presses, tau);
    if (i < p.presses.size() && p.presses[i].t <= tau + lookahead) return Vec2{p.presses[i].x, p.presses[i].y};
    return raw_at(tau);
  };
  auto press_near = [&](double tau) {
    auto it = std::lower_bound(p.presses.begin(), p.presses.end(), tau - rapid,
                               [](const TimedPoint& e, double x) { return e.t < x; });
    return it != p.presses.end() && it->t <= tau + rapid;
  };
  const PointerWalk walk = walk_pointer(*this, p, s, t, fps, goal_at, raw_at, press_near);
  const bool directional = s.tilt && s.rotation_mode == RotationMode::Directional;
  double scale = walk.scale;
  const double visibility = walk.visibility;

  PointerState out;
  const CursorAnimation& anim = s.animation;
  const double intensity = std::clamp(std::isfinite(anim.intensity) ? anim.intensity : 0.0, 0.0, 1.0);
  if (anim.appear) scale *= 1 - 0.08 * intensity * (1 - std::clamp(visibility, 0.0, 1.0));
  if (anim.idle && s.theme == CursorTheme::Dot && !anim.calm && anim.intensity > 0 && t >= p.samples.front().t) {
    const std::size_t i = upper_t(p.samples, t);
    const double F = t - p.samples[i - 1].t - 1.5;
    if (F > 0) {
      scale *= 1 + std::min(anim.intensity, 1.0) * 0.06 * std::min(F / 0.6, 1.0) * (0.5 - 0.5 * std::cos(2 * kPi * F / 2.4));
    }
  }
  if (!p.shapes.empty()) {
    const std::size_t i = upper_t(p.shapes, t);
    const std::size_t cur = i == 0 ? 0 : i - 1;
    out.shape = p.shapes[cur].cursor_id;
    if (i > 0 && anim.morph && intensity > 0) {
      std::size_t first = cur;
      while (first > 0 && p.shapes[first - 1].cursor_id == p.shapes[cur].cursor_id) --first;
      const double since = t - p.shapes[first].t;
      if (first > 0 && since < 0.16) {
        const double F = std::clamp(since / 0.16, 0.0, 1.0);
        out.morph = 1 - (1 - F) * (1 - F) * (1 - F);
        out.previous_shape = p.shapes[first - 1].cursor_id;
      }
    }
  }
  const std::size_t pi = upper_t(p.presses, t);
  if (pi > 0) {
    out.clicked = true;
    out.since_click = t - p.presses[pi - 1].t;
  }
  out.rotation = s.base_rotation_deg;
  if (s.tilt) {
    if (directional) {
      out.rotation += walk.rot.position;
    } else {
      const double m = std::max(s.max_tilt_deg, 0.0);
      out.rotation += std::clamp(walk.hspeed * s.tilt_per_speed, -m, m);
    }
  }
  if (s.click_effect) add_click_effects(out, *this, p, s, t, pi);
  out.position = frame_point_at(t, walk.sx.position, walk.sy.position);
  out.opacity = std::clamp(std::isfinite(visibility) ? visibility : 0.0, 0.0, 1.0);
  out.scale = std::isfinite(scale) ? scale : 1.0;
  out.speed = std::hypot(walk.vel.x, walk.vel.y);
  if (!std::isfinite(out.rotation)) out.rotation = 0;
  if (!std::isfinite(out.position.x) || !std::isfinite(out.position.y)) out.position = {0.5, 0.5};
  return out;
}

}  // namespace palvoro
