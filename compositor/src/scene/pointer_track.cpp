#include "compositor/src/scene/pointer_track.h"

#include <algorithm>

#include "project/src/timeline.h"

namespace palvoro {

namespace {

template <class T, class Key>
void sort_by(std::vector<T>& v, Key key) {
  std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return timeline::total_less(key(a), key(b)); });
}

// The index one past the last entry whose time is at most t.
template <class T, class Key>
std::size_t upper(const std::vector<T>& v, double t, Key key) {
  return static_cast<std::size_t>(
      std::upper_bound(v.begin(), v.end(), t, [&](double x, const T& e) { return x < key(e); }) - v.begin());
}

double self(double t) { return t; }

}  // namespace

void PointerTrack::sort() {
  auto pt = [](const TimedPoint& p) { return p.t; };
  sort_by(samples, pt);
  sort_by(entries, self);
  sort_by(presses, pt);
  sort_by(releases, self);
  sort_by(secondary_presses, self);
  sort_by(multi_presses, self);
  sort_by(scrolls, pt);
  sort_by(keystrokes, self);
  sort_by(shapes, [](const ShapeChange& s) { return s.t; });
  sort_by(jumps, self);
  sort_by(glides, self);
  sort_by(hidden_spans, [](const Span& s) { return s.start; });
  sort_by(raw_spans, [](const Span& s) { return s.start; });
  sort_by(style_spans, [](const StyleSpan& s) { return s.start; });
  sort_by(click_targets, [](const ClickTarget& c) { return c.t; });
}

bool PointerTrack::pressed_at(double t) const {
  const std::size_t p = upper(presses, t, [](const TimedPoint& e) { return e.t; });
  if (p == 0) return false;
  const std::size_t r = upper(releases, t, self);
  if (r == 0) return true;
  return presses[p - 1].t > releases[r - 1];
}

std::optional<std::pair<double, double>> PointerTrack::position_at(double t) const {
  const std::size_t i = upper(samples, t, [](const TimedPoint& e) { return e.t; });
  if (i == 0) return std::nullopt;
  return std::pair{samples[i - 1].x, samples[i - 1].y};
}

std::optional<CursorTheme> PointerTrack::style_at(double t) const {
  for (const StyleSpan& s : style_spans) {
    if (s.start <= t && t < s.end) return s.theme;
  }
  return std::nullopt;
}

std::optional<std::size_t> PointerTrack::click_target_at(double t) const {
  auto it = std::lower_bound(click_targets.begin(), click_targets.end(), t - 1e-6,
                             [](const ClickTarget& c, double x) { return c.t < x; });
  if (it != click_targets.end() && it->t <= t + 1e-6) return static_cast<std::size_t>(it - click_targets.begin());
  return std::nullopt;
}

namespace {

// Drops what happens after s and ends a held button at s.
bool cut_after(PointerTrack& track, double s) {
  const bool pressed = track.pressed_at(s);
  auto later = [s](double t) { return t > s; };
  std::erase_if(track.samples, [&](const TimedPoint& p) { return later(p.t); });
  std::erase_if(track.presses, [&](const TimedPoint& p) { return later(p.t); });
  std::erase_if(track.releases, later);
  if (pressed) track.releases.push_back(s);
  return pressed;
}

void insert_sample(PointerTrack& track, TimedPoint p) {
  auto it = std::upper_bound(track.samples.begin(), track.samples.end(), p.t,
                             [](double x, const TimedPoint& e) { return x < e.t; });
  track.samples.insert(it, p);
}

}  // namespace

void PointerTrack::stop_at(double s) {
  if (!(s > 0)) s = 0;
  if (samples.empty() || s < samples.front().t) return;
  const auto p = position_at(s).value_or(std::pair{samples.front().x, samples.front().y});
  cut_after(*this, s);
  insert_sample(*this, {s, p.first, p.second});
}

void PointerTrack::loop_back_at(double s) {
  if (samples.empty()) return;
  const TimedPoint first = samples.front();
  if (!(s > 0)) s = 0;
  cut_after(*this, s);
  insert_sample(*this, {s + 0.001, first.x, first.y});
  glides.insert(std::upper_bound(glides.begin(), glides.end(), s + 0.001), s + 0.001);
}

}  // namespace palvoro
