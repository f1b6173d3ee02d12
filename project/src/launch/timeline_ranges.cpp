#include "project/src/launch/timeline_ranges.h"

#include <cmath>

#include "project/src/timeline.h"

namespace palvoro::timeline {

std::vector<double> join_times(std::span<const Slice> slices) {
  std::vector<double> joins;
  auto placed = placed_slices(slices);
  for (std::size_t i = 1; i < placed.size(); ++i) {
    const Slice& a = placed[i - 1].slice;
    const Slice& b = placed[i].slice;
    bool continues = !a.is_slide() && !b.is_slide() && std::abs(b.source_start_ms - a.source_end_ms) <= 1e-6;
    if (!continues) joins.push_back(placed[i].start_ms);
  }
  return joins;
}

}  // namespace palvoro::timeline
