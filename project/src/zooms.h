#pragma once
// Zoom items: stretches of time in which the picture is enlarged, following
// the clicks, the pointer, or a fixed point.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "base/src/json/json.h"
#include "project/src/timeline.h"

namespace palvoro {

struct ZoomAuto {
  bool operator==(const ZoomAuto&) const = default;
};
struct ZoomFollowMouse {
  bool operator==(const ZoomFollowMouse&) const = default;
};
struct ZoomManual {
  std::array<double, 2> target{};  // frame coordinates, 0..1 on each axis
  bool operator==(const ZoomManual&) const = default;
};
using ZoomMode = std::variant<ZoomAuto, ZoomFollowMouse, ZoomManual>;
PV_JSON(ZoomMode);

struct ZoomItem {
  std::uint64_t id = 0;
  double source_start_ms = 0;  // source time, or ms from the slide's start when `slide` is set
  double source_end_ms = 0;
  double level = 2.0;
  ZoomMode mode = ZoomAuto{};
  bool disabled = false;
  bool instant = false;
  std::optional<std::uint64_t> slide;

  // Not disabled and enlarging at all.
  bool is_active() const { return !disabled && level > 1.000000001; }
  // Output span of an item that sits on a slide, cut at the slide's end.
  static std::optional<TimeRange> slide_span(const ZoomItem& zoom, std::span<const Slice> slices);
  static std::optional<TimeRange> slide_span(const ZoomItem& zoom, const timeline::Layout& layout);

  bool operator==(const ZoomItem&) const = default;
};
PV_JSON(ZoomItem);

struct ZoomSpan {
  double start = 0;
  double end = 0;
  double level = 1;
  bool follows_pointer = false;  // pans after the pointer wherever it goes
  bool operator==(const ZoomSpan&) const = default;
};

namespace zooms {

// Each item at least 100 ms long from 0 on, level in 1..8, manual targets in
// the frame; sorted by start (total order), equal starts by id.
std::vector<ZoomItem> normalized(std::vector<ZoomItem> zooms);

// One (start, end, level) per output stretch of every active item, in list order.
std::vector<ZoomSpan> output_spans(std::span<const ZoomItem> zooms, std::span<const Slice> slices);

// Adds follow-the-pointer items over every kept stretch of recording (at least
// 100 ms) that no active zoom covers, ids from `next_zoom_id`, then normalises.
void fill_gaps(std::vector<ZoomItem>& zooms, std::uint64_t& next_zoom_id, std::span<const Slice> slices, double level);

}  // namespace zooms
}  // namespace palvoro
