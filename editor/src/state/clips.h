#pragma once
// Stable clip ids over a slice list that has none: after every change the
// cache carries each old id to the new slice most plausibly the same clip
// (same place, same content, same slide, overlapping footage) and gives the
// rest fresh ids. Ids are never reused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "project/src/timeline.h"

namespace palvoro {

struct ClipCache {
  std::vector<Slice> slices;       // the list the ids belong to
  std::vector<std::uint64_t> ids;  // one per slice
  std::uint64_t next_id = 0;       // the last id handed out

  static ClipCache make(std::span<const Slice> slices);
  std::optional<std::uint64_t> id_at(std::size_t index) const;
  std::optional<std::size_t> index_of(std::uint64_t id) const;
};

namespace clips {
// Brings the cache up to date; true when it rebuilt the ids.
bool sync(ClipCache& cache, std::span<const Slice> slices);
}  // namespace clips

}  // namespace palvoro
