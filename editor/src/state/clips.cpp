#include "editor/src/state/clips.h"

#include <algorithm>
#include <cmath>

namespace palvoro {

ClipCache ClipCache::make(std::span<const Slice> slices) {
  ClipCache cache;
  clips::sync(cache, slices);
  return cache;
}

std::optional<std::uint64_t> ClipCache::id_at(std::size_t index) const {
  if (index >= ids.size()) return std::nullopt;
  return ids[index];
}

std::optional<std::size_t> ClipCache::index_of(std::uint64_t id) const {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}

namespace clips {

bool sync(ClipCache& cache, std::span<const Slice> next) {
  if (next.size() == cache.slices.size() && cache.ids.size() == next.size() &&
      std::equal(next.begin(), next.end(), cache.slices.begin())) {
    return false;
  }
  const std::vector<Slice> old = std::move(cache.slices);
  const std::vector<std::uint64_t> old_ids = std::move(cache.ids);
  const std::size_t n_old = std::min(old.size(), old_ids.size());
  std::vector<bool> used(n_old, false);
  std::vector<std::optional<std::uint64_t>> ids(next.size());

  // Same place.
  for (std::size_t i = 0; i < std::min(n_old, next.size()); ++i) {
    if (next[i] == old[i]) {
      ids[i] = old_ids[i];
      used[i] = true;
    }
  }
  // Same content elsewhere.
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (ids[i]) continue;
    for (std::size_t j = 0; j < n_old; ++j) {
      if (!used[j] && old[j] == next[i]) {
        ids[i] = old_ids[j];
        used[j] = true;
        break;
      }
    }
  }
  // Same slide or hold.
  for (std::size_t j = 0; j < n_old; ++j) {
    if (used[j] || !old[j].slide) continue;
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (!ids[i] && next[i].slide && next[i].slide->id == old[j].slide->id) {
        ids[i] = old_ids[j];
        used[j] = true;
        break;
      }
    }
  }
  // Overlapping footage: the part that keeps the old start keeps the id.
  for (std::size_t j = 0; j < n_old; ++j) {
    if (used[j]) continue;
    std::optional<std::size_t> same_start;
    std::optional<std::size_t> best;
    double best_overlap = 0;
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (ids[i]) continue;
      const double overlap = std::min(old[j].source_end_ms, next[i].source_end_ms) -
                             std::max(old[j].source_start_ms, next[i].source_start_ms);
      if (!(overlap > 0)) continue;
      if (!same_start && std::abs(next[i].source_start_ms - old[j].source_start_ms) <= 1e-6) same_start = i;
      if (!best || overlap >= best_overlap) {
        best = i;
        best_overlap = overlap;
      }
    }
    const auto pick = same_start ? same_start : best;
    if (pick) {
      ids[*pick] = old_ids[j];
      used[j] = true;
    }
  }
  cache.ids.clear();
  cache.ids.reserve(next.size());
  for (auto& id : ids) {
    if (!id) id = ++cache.next_id;
    cache.ids.push_back(*id);
  }
  for (auto id : cache.ids) cache.next_id = std::max(cache.next_id, id);
  cache.slices.assign(next.begin(), next.end());
  return true;
}

}  // namespace clips
}  // namespace palvoro
