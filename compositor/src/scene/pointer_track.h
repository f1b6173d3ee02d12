#pragma once
// The pointer, key and cut facts of a recording as time-sorted lists: in
// source seconds inside a loaded recording, in output seconds inside a scene.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compositor/src/scene/spans.h"
#include "compositor/src/style/cursor.h"

namespace palvoro {

struct TimedPoint {
  double t = 0;
  double x = 0;
  double y = 0;
  bool operator==(const TimedPoint&) const = default;
};

struct ShapeChange {
  double t = 0;
  std::string cursor_id;
  bool operator==(const ShapeChange&) const = default;
};

struct StyleSpan {
  double start = 0;
  double end = 0;
  CursorTheme theme = CursorTheme::Classic;
  bool operator==(const StyleSpan&) const = default;
};

// The UI element under a press.
struct ClickTarget {
  double t = 0;
  bool has_rect = false;
  double x = 0;  // rectangle origin and size, input units
  double y = 0;
  double width = 0;
  double height = 0;
  std::string label;
  std::string role;  // the element's role and subrole as recorded
  std::string subrole;
  bool operator==(const ClickTarget&) const = default;
};

struct PointerTrack {
  std::vector<TimedPoint> samples;
  // Times of the samples that only say where the pointer stands as a
  // stretch of recording begins; they are no movement of the hand.
  std::vector<double> entries;
  std::vector<TimedPoint> presses;
  std::vector<double> releases;
  std::vector<double> secondary_presses;
  std::vector<double> multi_presses;
  std::vector<TimedPoint> scrolls;
  std::vector<double> keystrokes;
  std::vector<ShapeChange> shapes;
  std::vector<double> jumps;
  std::vector<double> glides;
  std::vector<Span> hidden_spans;
  std::vector<Span> raw_spans;
  std::vector<StyleSpan> style_spans;
  std::vector<ClickTarget> click_targets;

  // Sorts every list by time (stable; total order, so a stray NaN cannot
  // break the sort).
  void sort();

  // A press at or before t that no later release (at or before t) ended.
  bool pressed_at(double t) const;
  // The last sample at or before t; none before the first.
  std::optional<std::pair<double, double>> position_at(double t) const;
  // The theme of the first style span covering t.
  std::optional<CursorTheme> style_at(double t) const;
  // The index of the click target within 1e-6 of t.
  std::optional<std::size_t> click_target_at(double t) const;

  // Stop before end: the pointer stays where it was at s.
  void stop_at(double s);
  // Loop before end: the pointer glides back to its first position after s.
  void loop_back_at(double s);
};

}  // namespace palvoro
