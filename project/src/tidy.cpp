/*
 * Turns a project's camera layouts and zooms into lists without the ones that are shown too
 * briefly. Layouts are sorted and merged, then removed one at a time, briefest first. After each
 * removal a touching neighbour takes over the freed source time and the list is merged again, so
 * visible lengths are measured afresh on each pass. Zooms are judged once each and independently
 * of one another.
 */
#include "project/src/tidy.h"

#include <algorithm>
#include <cmath>

#include "project/src/document.h"

namespace palvoro::tidy {
namespace {

constexpr double kBrief = 1500;
constexpr double kZoomShortest = 800;

// Zero visible time is not brief: a span whose source is cut out entirely is kept, so it is still
// there if the source is shown again.
bool brief(double visible) { return visible > 1e-6 && visible < kBrief; }

bool touches(double end, double start) { return std::fabs(start - end) <= 1; }

}  // namespace

double visible_ms(std::span<const Slice> slices, double source_start_ms, double source_end_ms) {
  double sum = -0.0;
  for (const auto& r : timeline::output_ranges(slices, source_start_ms, source_end_ms)) sum += r.end - r.start;
  return sum;
}

bool shows_briefly(std::span<const Slice> slices, double source_start_ms, double source_end_ms) {
  return brief(visible_ms(slices, source_start_ms, source_end_ms));
}

// Compares neighbours in list order, so spans must come sorted by source start. A disabled span
// between two equal layouts keeps them apart.
std::vector<LayoutItem> merge_layouts(std::vector<LayoutItem> items) {
  std::vector<LayoutItem> out;
  out.reserve(items.size());
  for (auto& item : items) {
    if (!out.empty()) {
      LayoutItem& kept = out.back();
      if (!kept.disabled && !item.disabled && kept.layout == item.layout &&
          touches(kept.source_end_ms, item.source_start_ms)) {
        // The later span may end inside the kept one, so the larger end wins.
        kept.source_end_ms = std::max(kept.source_end_ms, item.source_end_ms);
        continue;
      }
    }
    out.push_back(std::move(item));
  }
  return out;
}

std::optional<std::size_t> briefest_layout(std::span<const LayoutItem> items, std::span<const Slice> slices,
                                           std::size_t from) {
  std::optional<std::size_t> best;
  double best_len = 0;
  for (std::size_t i = from; i < items.size(); ++i) {
    if (items[i].disabled) continue;
    const double len = visible_ms(slices, items[i].source_start_ms, items[i].source_end_ms);
    if (!brief(len)) continue;
    if (!best || len < best_len) {
      best = i;
      best_len = len;
    }
  }
  return best;
}

bool keeps_zoom(const ZoomItem& zoom, std::span<const Slice> slices) {
  if (zoom.disabled) return true;
  double len;
  if (zoom.slide) {
    const auto span = ZoomItem::slide_span(zoom, slices);
    // A slide zoom with no span found counts as length 0, which the test below keeps.
    len = span ? span->end - span->start : 0;
  } else {
    len = visible_ms(slices, zoom.source_start_ms, zoom.source_end_ms);
  }
  return !(len > 1e-6 && len < kZoomShortest);
}

TidyResult tidy_up(const Project& project) {
  const std::span<const Slice> slices = project.slices;
  TidyResult result;
  std::vector<LayoutItem> items = project.camera_layouts;
  // A stable sort leaves spans with equal starts in their given order.
  std::stable_sort(items.begin(), items.end(), [](const LayoutItem& a, const LayoutItem& b) {
    return timeline::total_less(a.source_start_ms, b.source_start_ms);
  });
  items = merge_layouts(std::move(items));
  // Ends because each pass erases one span and nothing adds any.
  for (;;) {
    // The first brief span marks where the search for the briefest starts.
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < items.size() && !first; ++i) {
      if (!items[i].disabled && shows_briefly(slices, items[i].source_start_ms, items[i].source_end_ms)) first = i;
    }
    if (!first) break;
    // Dereferencing is valid because the span at first passes the same enabled and brief tests.
    const std::size_t victim = *briefest_layout(items, slices, *first);
    const LayoutItem removed = items[victim];
    // After the erase, index victim refers to the span that followed the removed one.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(victim));
    // Close the gap: the span before takes it, else the span after.
    if (victim > 0 && !items[victim - 1].disabled && touches(items[victim - 1].source_end_ms, removed.source_start_ms)) {
      items[victim - 1].source_end_ms = removed.source_end_ms;
    } else if (victim < items.size() && !items[victim].disabled &&
               touches(removed.source_end_ms, items[victim].source_start_ms)) {
      items[victim].source_start_ms = removed.source_start_ms;
    }
    ++result.layouts_removed;
    // Closing the gap can bring equal layouts together: with A 0..5000, B 5000..6000 and A
    // 6000..9000, removing B leaves A 0..6000 and A 6000..9000, which fold into A 0..9000.
    items = merge_layouts(std::move(items));
  }
  result.camera_layouts = std::move(items);

  for (const auto& zoom : project.zooms) {
    if (keeps_zoom(zoom, slices)) {
      result.zooms.push_back(zoom);
    } else {
      ++result.zooms_removed;
    }
  }
  return result;
}

}  // namespace palvoro::tidy
