#pragma once
// Time and x on the timeline, snapping, the stretches between slides, the
// recording time shown at an output time, and the viewport that maps one to
// the other: its scale and start, each gliding towards a target.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "editor/src/timeline/model.h"

namespace palvoro::timeline {

// Folds a value into a running hash (the stamps and cache keys here).
inline std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v) {
  return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

// The snap points and the snapped time of the drag in progress.
struct SnapState {
  bool snapped = false;
  double snapped_ms = 0;
  std::vector<double> points;  // ascending, no two closer than 0.5 ms
  bool enabled = true;
};

// 0, the total, every clip start, every item's start and end (the item
// with `leave_out` skipped), markers and narration lines. Unsorted.
std::vector<double> collect_snap_points(const TimelineModel& model, std::optional<std::uint64_t> leave_out = {});
// Sorts and thins the points (0.5 ms apart), stores them and the enabled
// flag, clears the snapped flag.
void set_snap_points(SnapState& snap, std::vector<double> points, bool enabled);
// One time moved to the nearest point within 8 px (the lower on a tie).
double snap_time(SnapState& snap, double t, double px_per_ms, bool bypass);
// A moved span snapped by whichever edge lies closer; returns the new start.
double snap_span(SnapState& snap, double start, double length, double px_per_ms, bool bypass);

// The output span of the slide that covers t (holds never answer).
std::optional<std::pair<double, double>> slide_span_at(const TimelineModel& model, double t);
// The stretch between slides that holds t.
std::pair<double, double> cuts_around(const TimelineModel& model, double t);
// Where a zoom or a callout that touches t may lie: the slide under t, else
// the stretch between slides.
std::pair<double, double> room_around(const TimelineModel& model, double t);
// Where a blur or a loupe near t may lie: never on a slide.
std::pair<double, double> room_off_slides(const TimelineModel& model, double t);
// The recording time shown at t; a time on a boundary belongs to the later
// slice (for the start of a span).
double source_ms_at(const TimelineModel& model, double t);
// The same, a boundary belonging to the earlier slice (for the end of a span).
double source_ms_at_playhead(const TimelineModel& model, double t);

// Where the timeline maps output time to x: the scale and the start, each
// with the target it glides to.
struct Viewport {
  bool anchored = false;
  double anchor_ms = 0;
  float anchor_x = 0;
  double px_per_ms = 0.1;
  double target_px_per_ms = 0.1;
  double start_ms = 0;
  double target_start_ms = 0;
  double total_ms = 1;
  float left = 0;   // lanes' left edge + 14
  float width = 1;  // lanes' width − 14
  bool fitted = true;
  bool locked = false;  // a lane drags an item: no zoom or scroll

  float x_of(double t) const { return static_cast<float>(left + (t - start_ms) * px_per_ms); }
  double t_of(float x) const { return start_ms + (static_cast<double>(x) - left) / px_per_ms; }
  double usable_width() const { return static_cast<double>(width) - 42; }
  double fit_scale() const;
  double max_scale() const;
  double max_start(double scale) const;
  // From t(left − 14) to t(left + width).
  std::pair<double, double> visible() const;
  // The slider's position for the target scale, 0..1.
  double slider_position() const;

  // One glide step; true when the scale or the start moved.
  bool step(float x0, float lanes_width, double total, double dt);
  void zoom_to_slider(double position, float anchor_x);
  void zoom_by(double factor, float anchor_x);
  void zoom_by_at_once(double factor, float anchor_x);
  void scroll_by(double dx);
  void follow_time(double t);
  // The scroll of the wheel over the lanes or the ruler: moves at once.
  void wheel_scroll(double d);
  // Edge scrolling while a drag runs: moves at once, locked or not.
  void edge_scroll(double dx);

 private:
  void after_zoom();
  void anchor_at(float x);
};

}  // namespace palvoro::timeline
