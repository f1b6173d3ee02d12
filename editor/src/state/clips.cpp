#include "editor/src/state/clips.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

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
namespace {

// A cheap key for the content match: slices equal as a whole agree on it.
std::size_t content_key(const Slice& s) {
  std::size_t h = std::hash<double>{}(s.source_start_ms);
  h = h * 1000003u ^ std::hash<double>{}(s.source_end_ms);
  h = h * 1000003u ^ std::hash<double>{}(s.time_scale);
  if (s.slide) h = h * 1000003u ^ std::hash<std::uint64_t>{}(s.slide->id);
  return h;
}

// Old indices in ascending order under one key, taken from the front.
struct Queue {
  std::vector<std::size_t> at;
  std::size_t front = 0;
};

}  // namespace

// Each pass hands old ids out in the same order as a plain scan would (the
// first free old slice for each new one, in list order), but finds its
// candidates through a table, so a change that shifts every later slice costs
// one pass over the lists instead of one per slice.
bool sync(ClipCache& cache, std::span<const Slice> next) {
  if (next.size() == cache.slices.size() && cache.ids.size() == next.size() &&
      std::equal(next.begin(), next.end(), cache.slices.begin())) {
    return false;
  }
  const std::vector<Slice> old = std::move(cache.slices);
  const std::vector<std::uint64_t> old_ids = std::move(cache.ids);
  const std::size_t n_old = std::min(old.size(), old_ids.size());
  const std::size_t n_new = next.size();
  std::vector<bool> used(n_old, false);
  std::vector<std::optional<std::uint64_t>> ids(n_new);

  // Same place: the unchanged head, and any slice left where it was.
  for (std::size_t i = 0; i < std::min(n_old, n_new); ++i) {
    if (next[i] == old[i]) {
      ids[i] = old_ids[i];
      used[i] = true;
    }
  }
  // Same content elsewhere: an unchanged tail behind an insert or removal
  // lands here, each new slice taking the first free old one equal to it.
  std::size_t head = 0;
  while (head < n_new && ids[head]) ++head;
  if (head < n_new) {
    std::unordered_map<std::size_t, Queue> by_content;
    for (std::size_t j = head; j < n_old; ++j) {
      if (!used[j]) by_content[content_key(old[j])].at.push_back(j);
    }
    if (!by_content.empty()) {
      for (std::size_t i = head; i < n_new; ++i) {
        if (ids[i]) continue;
        auto it = by_content.find(content_key(next[i]));
        if (it == by_content.end()) continue;
        auto& q = it->second;
        for (std::size_t k = q.front; k < q.at.size(); ++k) {
          const std::size_t j = q.at[k];
          if (used[j] || !(old[j] == next[i])) continue;
          ids[i] = old_ids[j];
          used[j] = true;
          while (q.front < q.at.size() && used[q.at[q.front]]) ++q.front;
          break;
        }
      }
    }
  }
  // What is left on either side: usually the few slices the change touched.
  std::vector<std::size_t> free_old;
  std::vector<std::size_t> free_new;
  for (std::size_t j = 0; j < n_old; ++j) {
    if (!used[j]) free_old.push_back(j);
  }
  for (std::size_t i = 0; i < n_new; ++i) {
    if (!ids[i]) free_new.push_back(i);
  }
  // Same slide or hold: each free old slide goes to the first free new slice
  // showing it.
  if (!free_old.empty() && !free_new.empty()) {
    std::unordered_map<std::uint64_t, Queue> by_slide;
    for (auto i : free_new) {
      if (next[i].slide) by_slide[next[i].slide->id].at.push_back(i);
    }
    for (auto j : free_old) {
      if (!old[j].slide) continue;
      auto it = by_slide.find(old[j].slide->id);
      if (it == by_slide.end() || it->second.front >= it->second.at.size()) continue;
      ids[it->second.at[it->second.front++]] = old_ids[j];
      used[j] = true;
    }
    std::erase_if(free_new, [&](std::size_t i) { return ids[i].has_value(); });
  }
  // Overlapping footage: the part that keeps the old start keeps the id.
  for (auto j : free_old) {
    if (used[j]) continue;
    std::optional<std::size_t> same_start;
    std::optional<std::size_t> best;
    double best_overlap = 0;
    for (auto i : free_new) {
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
  cache.ids.reserve(n_new);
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
