/*
 * Works out the slices and the kept length for a newly recorded take and leaves the editor state
 * alone. Page waits are applied first, so the end bound is checked against the lengthened slices.
 */
#include "editor/src/state/edits/take_fit.h"

#include <algorithm>

#include "project/src/slice_edits.h"

namespace palvoro::takes {

FittedTake fit_take_to_end(std::span<const Slice> slices, std::uint64_t hold_id, double start_ms, double length_ms,
                           std::optional<double> end_bound_ms, bool stretch,
                           std::span<const slides::SlideExtra> page_changes) {
  FittedTake out;
  out.length_ms = length_ms;
  if (!page_changes.empty()) {
    std::vector<Slice> paced = slides::lengthen_slides(slices, page_changes);
    if (!std::equal(paced.begin(), paced.end(), slices.begin(), slices.end())) out.slices = std::move(paced);
  }
  if (!end_bound_ms) return out;
  const double bound = *end_bound_ms;
  const std::span<const Slice> base = out.slices ? std::span<const Slice>(*out.slices) : slices;
  double grown = 0;
  const double overrun = start_ms + length_ms - bound;
  if (stretch && overrun >= kStretchAtLeastMs) {
    if (auto held = timeline::insert_hold(base, bound, hold_id, overrun)) {
      // The growth is measured before the assignment below, because base may be a view into
      // out.slices.
      grown = timeline::total_ms(held->slices) - timeline::total_ms(base);
      out.slices = std::move(held->slices);
    }
  }
  // With start 1000, length 5000 and bound 5600 the overrun is 400: a hold that adds 400 ms keeps
  // all 5000, no hold leaves 4600.
  out.length_ms = std::min(std::max(length_ms, 0.0), std::max(bound + grown - start_ms, 0.0));
  return out;
}

}  // namespace palvoro::takes
