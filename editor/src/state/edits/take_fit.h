#pragma once
// Fitting a take recorded over the edit to where it must end: the page
// waits measured while presenting lengthen their pages first; then a take
// that must not run past an end is cut there, unless the person kept
// talking at least 250 ms past it, when the video holds its last frame for
// that long and the whole take is kept.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "project/src/slides/operations.h"
#include "project/src/timeline.h"

namespace palvoro::takes {

inline constexpr double kStretchAtLeastMs = 250;

struct FittedTake {
  std::optional<std::vector<Slice>> slices;  // none: the slices stay as they are
  double length_ms = 0;
};

// `start_ms` is the output time of the take's first frame, `length_ms` its
// usable length; `hold_id` names a held frame inserted at the end bound.
FittedTake fit_take_to_end(std::span<const Slice> slices, std::uint64_t hold_id, double start_ms, double length_ms,
                           std::optional<double> end_bound_ms, bool stretch,
                           std::span<const slides::SlideExtra> page_changes);

}  // namespace palvoro::takes
