#include "editor/src/timeline/coords.h"

#include <algorithm>
#include <cmath>

namespace palvoro::timeline {
namespace {

constexpr double kSnapPx = 8;
constexpr double kThin = 0.5;

// The nearest point within reach; the lower one on equal distances.
std::optional<double> best_point(const std::vector<double>& points, double t, double reach) {
  const auto it = std::lower_bound(points.begin(), points.end(), t);
  std::optional<double> best;
  double best_d = 0;
  if (it != points.begin()) {
    const double p = *(it - 1);
    const double d = t - p;
    if (d <= reach) best = p, best_d = d;
  }
  if (it != points.end()) {
    const double p = *it;
    const double d = p - t;
    if (d <= reach && (!best || d < best_d)) best = p;
  }
  return best;
}

double clampd(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

std::vector<double> collect_snap_points(const TimelineModel& m, std::optional<std::uint64_t> leave_out) {
  std::vector<double> out{0, m.total_ms};
  for (const PlacedSlice& p : m.placed) out.push_back(p.start_ms);
  for (const auto* list : {&m.zooms, &m.camera_layouts, &m.masks, &m.loupes, &m.callouts})
    for (const TimedItem& it : *list) {
      if (leave_out && it.id == *leave_out) continue;
      out.push_back(it.start_ms);
      out.push_back(it.end_ms);
    }
  for (const MarkerItem& mk : m.markers) out.push_back(mk.t_ms);
  for (const NarrationSpan& n : m.narration) {
    if (leave_out && n.id == *leave_out) continue;
    out.push_back(n.start_ms);
    out.push_back(n.end_ms);
  }
  return out;
}

void set_snap_points(SnapState& snap, std::vector<double> points, bool enabled) {
  std::erase_if(points, [](double p) { return std::isnan(p); });
  std::sort(points.begin(), points.end(), [](double a, double b) { return timeline::total_less(a, b); });
  std::vector<double> kept;
  kept.reserve(points.size());
  for (double p : points)
    if (kept.empty() || !(p - kept.back() < kThin)) kept.push_back(p);
  snap.points = std::move(kept);
  snap.enabled = enabled;
  snap.snapped = false;
}

double snap_time(SnapState& snap, double t, double px_per_ms, bool bypass) {
  snap.snapped = false;
  if (bypass || !snap.enabled) return t;
  const auto p = best_point(snap.points, t, kSnapPx / px_per_ms);
  if (!p) return t;
  snap.snapped = true;
  snap.snapped_ms = *p;
  return *p;
}

double snap_span(SnapState& snap, double start, double length, double px_per_ms, bool bypass) {
  snap.snapped = false;
  if (bypass || !snap.enabled) return start;
  const double reach = kSnapPx / px_per_ms;
  const auto a = best_point(snap.points, start, reach);
  const auto b = best_point(snap.points, start + length, reach);
  if (!a && !b) return start;
  double point = 0, out = 0;
  if (a && (!b || std::fabs(*a - start) <= std::fabs(*b - (start + length)))) {
    point = *a;
    out = *a;
  } else {
    point = *b;
    out = *b - length;
  }
  snap.snapped = true;
  snap.snapped_ms = point;
  return out;
}

std::optional<std::pair<double, double>> slide_span_at(const TimelineModel& m, double t) {
  for (const PlacedSlice& p : m.placed)
    if (p.slice.is_slide() && p.start_ms <= t && t < p.start_ms + p.slice.slide->len_ms)
      return std::pair{p.start_ms, p.start_ms + p.slice.slide->len_ms};
  return std::nullopt;
}

std::pair<double, double> cuts_around(const TimelineModel& m, double t) {
  double lo = 0, hi = m.total_ms;
  bool have_lo = false, have_hi = false;
  for (const PlacedSlice& p : m.placed) {
    if (!p.slice.is_slide()) continue;
    const double s = p.start_ms, e = p.start_ms + p.slice.slide->len_ms;
    if (e <= t + 1e-6 && (!have_lo || e > lo)) lo = e, have_lo = true;
    if (s >= t - 1e-6 && (!have_hi || s < hi)) hi = s, have_hi = true;
  }
  if (!have_lo) lo = 0;
  if (!have_hi) hi = m.total_ms;
  return {lo, std::max(hi, lo)};
}

std::pair<double, double> room_around(const TimelineModel& m, double t) {
  if (auto s = slide_span_at(m, t)) return *s;
  return cuts_around(m, t);
}

std::pair<double, double> room_off_slides(const TimelineModel& m, double t) {
  if (auto span = slide_span_at(m, t)) {
    const auto [s, e] = *span;
    if (s > 0 && (e - t > t - s || e >= m.total_ms)) t = s - 0.001;
    else t = e;
  }
  return cuts_around(m, t);
}

double source_ms_at(const TimelineModel& m, double t) {
  t = clampd(t, 0, m.total_ms);
  for (const PlacedSlice& p : m.placed) {
    const Slice& s = p.slice;
    if (!(t < p.start_ms + p.len_ms())) continue;
    if (s.is_source()) return s.source_start_ms + (t - p.start_ms) / s.time_scale;
    if (s.is_hold()) return std::max(s.source_start_ms - 1, 0.0);
    return s.source_start_ms;
  }
  return m.placed.empty() ? 0 : m.placed.back().slice.source_end_ms;
}

double source_ms_at_playhead(const TimelineModel& m, double t) {
  t = clampd(t, 0, m.total_ms);
  if (m.placed.empty()) return 0;
  if (t == 0) return m.placed.front().slice.source_start_ms;
  for (std::size_t i = 0; i < m.placed.size(); ++i) {
    const PlacedSlice& p = m.placed[i];
    const Slice& s = p.slice;
    if (!(p.start_ms < t && t <= p.start_ms + p.len_ms() + 1e-9)) continue;
    double v = std::min(s.source_start_ms + (t - p.start_ms) / s.time_scale, s.source_end_ms);
    if (s.is_source() && i + 1 < m.placed.size() && m.placed[i + 1].slice.is_hold() && v >= s.source_end_ms - 1e-9)
      v = std::max(v - 1, s.source_start_ms);
    return v;
  }
  return source_ms_at(m, t);
}

// ---- Viewport

double Viewport::fit_scale() const { return std::max(usable_width(), 10.0) / std::max(total_ms, 1.0); }
double Viewport::max_scale() const { return std::max(8 * fit_scale(), 2.0); }
double Viewport::max_start(double scale) const { return std::max(total_ms - usable_width() / scale, 0.0); }

std::pair<double, double> Viewport::visible() const { return {t_of(left - 14), t_of(left + width)}; }

double Viewport::slider_position() const {
  const double fit = fit_scale(), mx = max_scale();
  if (mx <= fit) return 0;
  return clampd((std::log(target_px_per_ms) - std::log(fit)) / (std::log(mx) - std::log(fit)), 0, 1);
}

bool Viewport::step(float x0, float lanes_width, double total, double dt) {
  left = x0 + 14;
  width = lanes_width - 14;
  total_ms = std::isfinite(total) ? std::max(total, 1.0) : 1.0;
  if (locked) return false;
  const double before_scale = px_per_ms, before_start = start_ms;
  const double fit = fit_scale();
  if (fitted) {
    target_px_per_ms = fit;
    target_start_ms = 0;
    anchored = false;
  }
  target_px_per_ms = clampd(target_px_per_ms, fit, max_scale());
  const double b = dt > 0 ? 1 - std::exp(-18 * dt) : 1;
  px_per_ms += (target_px_per_ms - px_per_ms) * b;
  if (std::fabs(px_per_ms - target_px_per_ms) < 0.001 * target_px_per_ms) px_per_ms = target_px_per_ms;
  if (anchored) {
    start_ms = anchor_ms - (anchor_x - left) / px_per_ms;
    target_start_ms = anchor_ms - (anchor_x - left) / target_px_per_ms;
    if (px_per_ms == target_px_per_ms) anchored = false;
  } else {
    start_ms += (target_start_ms - start_ms) * b;
    if (std::fabs(target_start_ms - start_ms) * px_per_ms < 0.25) start_ms = target_start_ms;
  }
  start_ms = clampd(start_ms, 0, max_start(px_per_ms));
  target_start_ms = clampd(target_start_ms, 0, max_start(target_px_per_ms));
  return px_per_ms != before_scale || start_ms != before_start;
}

void Viewport::after_zoom() {
  if (target_px_per_ms <= fit_scale() * 1.0001) {
    fitted = true;
    anchored = false;
  } else {
    fitted = false;
  }
}

void Viewport::anchor_at(float x) {
  if (fitted) return;
  anchored = true;
  anchor_x = x;
  anchor_ms = t_of(x);
}

void Viewport::zoom_to_slider(double position, float x) {
  if (locked) return;
  const double fit = fit_scale(), mx = max_scale();
  const double p = std::exp(std::log(fit) + (std::log(mx) - std::log(fit)) * clampd(position, 0, 1));
  target_px_per_ms = clampd(p, fit, mx);
  after_zoom();
  anchor_at(x);
}

void Viewport::zoom_by(double factor, float x) {
  if (locked || !std::isfinite(factor) || factor <= 0) return;
  target_px_per_ms = clampd(target_px_per_ms * factor, fit_scale(), max_scale());
  after_zoom();
  anchor_at(x);
}

void Viewport::zoom_by_at_once(double factor, float x) {
  if (locked || !std::isfinite(factor) || factor <= 0) return;
  const double old = px_per_ms;
  const double next = clampd(px_per_ms * factor, fit_scale(), max_scale());
  px_per_ms = target_px_per_ms = next;
  after_zoom();
  if (!fitted) start_ms = target_start_ms = clampd(start_ms + (x - left) / old - (x - left) / next, 0, max_start(next));
  anchored = false;
}

void Viewport::scroll_by(double dx) {
  if (locked || (fitted && max_start(target_px_per_ms) == 0)) return;
  edge_scroll(dx);
}

void Viewport::edge_scroll(double dx) {
  anchored = false;
  target_start_ms = clampd(target_start_ms + dx / target_px_per_ms, 0, max_start(target_px_per_ms));
  start_ms = target_start_ms;
}

void Viewport::wheel_scroll(double d) { scroll_by(-d); }

void Viewport::follow_time(double t) {
  const auto [a, b] = visible();
  const double span = b - a;
  if (t < a || t > b - 0.04 * span)
    target_start_ms = clampd(t - 0.1 * span, 0, max_start(target_px_per_ms));
}

}  // namespace palvoro::timeline
