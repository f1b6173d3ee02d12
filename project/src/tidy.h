#pragma once
// Tidy-up: removes the camera-layout spans and zooms that cuts have left on
// screen for only a moment.

#include <cstddef>
#include <span>
#include <vector>

#include "project/src/camera_layouts.h"
#include "project/src/timeline.h"
#include "project/src/zooms.h"

namespace palvoro {

struct Project;

struct TidyResult {
  std::vector<LayoutItem> camera_layouts;
  std::vector<ZoomItem> zooms;
  std::size_t layouts_removed = 0;
  std::size_t zooms_removed = 0;
};

namespace tidy {

// How long the source range [start, end] is shown on the output timeline.
double visible_ms(std::span<const Slice> slices, double source_start_ms, double source_end_ms);

// Shown, but for less than 1500 ms.
bool shows_briefly(std::span<const Slice> slices, double source_start_ms, double source_end_ms);

// Folds each enabled span into the enabled span before it when both have the
// same layout and they touch (within 1 ms).
std::vector<LayoutItem> merge_layouts(std::vector<LayoutItem> items);

// From `from` on, the enabled span shown most briefly (the earlier on a tie).
std::optional<std::size_t> briefest_layout(std::span<const LayoutItem> items, std::span<const Slice> slices,
                                           std::size_t from);

// Disabled zooms, zooms not shown at all and zooms shown at least 800 ms stay.
bool keeps_zoom(const ZoomItem& zoom, std::span<const Slice> slices);

// The tidied lists; the project itself is not changed.
TidyResult tidy_up(const Project& project);

}  // namespace tidy
}  // namespace palvoro
