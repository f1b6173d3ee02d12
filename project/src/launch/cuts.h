#pragma once
// Choosing stretches of the edit for the launch pack: the short cut, the
// vertical clip, the README GIF and the thumbnail moment. Pure computations on
// the highlights, in output milliseconds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "project/src/launch/highlights.h"

namespace palvoro {

// One stretch of a cut, in output milliseconds.
struct CutSpan {
  double start_ms = 0;
  double end_ms = 0;
  bool operator==(const CutSpan&) const = default;
};

struct Cut {
  std::vector<CutSpan> spans;  // in time order, not overlapping
  double score = 0;
  bool operator==(const Cut&) const = default;

  double length_ms() const;
};

// The frame shown as the thumbnail.
struct StillMoment {
  double at_ms = 0;
  double score = 0;
  bool zoomed = false;
  bool operator==(const StillMoment&) const = default;
};

namespace cuts {

// An inclusive range of segment indices, and a range with its gain.
using Range = std::pair<std::size_t, std::size_t>;
struct Run {
  std::size_t first = 0;
  std::size_t last = 0;
  double gain = 0;
};

// Where a kept stretch starting or ending at this segment starts or ends:
// speech keeps 250 ms of lead-in and 450 ms of tail when there is room.
double segment_start(const Segment& s);
double segment_end(const Segment& s);
// The kept stretches of a keep mask, idle segments at their ends left out.
std::vector<Range> kept_ranges(std::span<const Segment> segments, std::span<const std::uint8_t> keep);
std::vector<CutSpan> range_spans(std::span<const Segment> segments, std::span<const Range> ranges);
// Every stretch from a non-idle to a non-idle segment between `min_ms` and
// `max_ms` long, ordered by first and then last segment.
std::vector<Run> candidate_runs(std::span<const Segment> segments, double min_ms, double max_ms, double penalty);

std::optional<Cut> short_cut_with(const Highlights& h, double target_ms);
std::optional<Cut> short_cut(const Highlights& h);
std::optional<Cut> vertical_cut_with(const Highlights& h, double target_ms);
std::optional<Cut> vertical_cut(const Highlights& h);
std::optional<Cut> gif_cut_with(const Highlights& h, double target_ms);
std::optional<Cut> gif_cut(const Highlights& h);
std::optional<StillMoment> thumbnail(const Highlights& h);

// Mean bin score over [from, to).
double mean_score(std::span<const Bin> bins, double from_ms, double to_ms);

}  // namespace cuts
}  // namespace palvoro
