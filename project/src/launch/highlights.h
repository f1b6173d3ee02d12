#pragma once
// Where things happen in the finished video: speech, clicks, key presses,
// zooms, markers and jumps of the edit laid on the output timeline, the
// interest of every 100 ms, and the edit cut into segments that the launch
// planners choose from. All times are output milliseconds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/src/timeline.h"
#include "project/src/zooms.h"

namespace palvoro {

struct Project;
struct Word;

// What the caller takes from the recording for planning.
struct LaunchSignals {
  std::vector<double> click_times_ms;  // source ms
  std::vector<double> key_times_ms;    // source ms
  // Source ranges in which the recording's sound is not silent; none when
  // there is no sound to analyse.
  std::optional<std::vector<TimeRange>> sound_ranges;
  // Source ranges in which the pointer travels.
  std::vector<TimeRange> pointer_travel_ms;
};

// 100 ms of output.
struct Bin {
  double speech = 0;  // weighted share covered by speech, 0..1
  double clicks = 0;  // 0..1
  double keys = 0;    // 0..1
  double marker = 0;  // closeness to a marker, 0..1
  double score = 0;
  double visual = 0;
  double click_peak = 0;
  bool in_zoom = false;
  bool idle = false;
};

// One transcript word on the output timeline.
struct Unit {
  std::string text;
  double start_ms = 0;
  double end_ms = 0;
  double weight = 1.0;  // 1.0, 0.6 inside a filler phrase, 0.15 for a filler word
};

struct MarkerPoint {
  double at_ms = 0;
  std::string label;
};

// A slide card on the output timeline, with its headline (white space
// collapsed; empty when it has none).
struct SlideSpan {
  double start_ms = 0;
  double end_ms = 0;
  std::string title;
};

enum class SegmentKind : std::uint8_t { Speech, Activity, Idle };

struct Segment {
  std::optional<std::pair<std::size_t, std::size_t>> units;  // speech only
  double outer_start_ms = 0;
  double outer_end_ms = 0;
  double inner_start_ms = 0;
  double inner_end_ms = 0;
  double value = 0;
  SegmentKind kind = SegmentKind::Idle;
};

struct Highlights {
  std::vector<Bin> bins;
  std::vector<Unit> units;
  std::vector<std::pair<std::size_t, std::size_t>> sentences;  // inclusive unit ranges
  std::vector<Segment> segments;
  std::vector<double> click_times;
  std::vector<double> key_times;
  std::vector<ZoomSpan> zoom_spans;
  std::vector<MarkerPoint> markers;
  std::vector<double> joins;
  std::vector<SlideSpan> slides;
  std::vector<TimeRange> cursor_hidden_spans;
  std::vector<TimeRange> pointer_travel;  // where the pointer travels: sorted, apart
  std::vector<TimeRange> speech;
  double total_ms = 0;
  double baseline = 0;
  bool has_speech = false;

  // Earliest and latest click or key time in [start, end).
  std::optional<std::pair<double, double>> activity_span(double start_ms, double end_ms) const;
  // The first speech, click, key press, zoom or slide (a title slide at the
  // start is what the video opens on, not nothing).
  std::optional<double> first_activity_ms() const;
  // Stretches of at least `min_ms` without speech, start and end included.
  std::vector<TimeRange> quiet_stretches(double min_ms) const;
};

namespace highlights {

// The most bins an analysis makes (one day of output); a longer edit is
// analysed over its first day only.
inline constexpr std::size_t kMaxBins = 864000;

Highlights analyze(const Project& project, std::span<const Word> words, std::string_view language,
                   const LaunchSignals& signals);

// The cheapest 50 ms step in [lo, hi] by key and click-peak activity, the
// middle winning ties; shared by the segment builder and the GIF planner.
double quiet_point(std::span<const Bin> bins, double lo, double hi);

}  // namespace highlights
}  // namespace palvoro
