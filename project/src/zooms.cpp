/*
 * Puts zoom items into a regular form, maps them to the output timeline and fills uncovered
 * recording time with new zooms. An item's times are recording times or, when `slide` is set,
 * offsets from that slide's start, and the mapping code branches on this. fill_gaps finishes by
 * calling normalized, so its list comes back sorted and within the limits set there.
 */
#include "project/src/zooms.h"

#include <algorithm>
#include <cmath>

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kZoomMode = json::tagged<ZoomMode>(
    "ZoomMode", "type",                                                   //
    json::alt("auto", json::record<ZoomAuto>("ZoomMode::Auto")),          //
    json::alt("followMouse", json::record<ZoomFollowMouse>("ZoomMode::FollowMouse")),
    json::alt("manual", json::record<ZoomManual>("ZoomMode::Manual", json::req("target", &ZoomManual::target))));
PV_JSON_IMPL(ZoomMode, kZoomMode)

constexpr auto kZoomItem = json::record<ZoomItem>("ZoomItem",                                //
                                                  json::req("id", &ZoomItem::id),            //
                                                  json::req("sourceStartMs", &ZoomItem::source_start_ms),
                                                  json::req("sourceEndMs", &ZoomItem::source_end_ms),
                                                  json::req("level", &ZoomItem::level),      //
                                                  json::req("mode", &ZoomItem::mode),        //
                                                  json::def("disabled", &ZoomItem::disabled).skip_if(json::is_false),
                                                  json::def("instant", &ZoomItem::instant).skip_if(json::is_false),
                                                  json::def("slide", &ZoomItem::slide).skip_if_none());
PV_JSON_IMPL(ZoomItem, kZoomItem)

std::optional<TimeRange> ZoomItem::slide_span(const ZoomItem& zoom, std::span<const Slice> slices) {
  if (!zoom.slide) return std::nullopt;
  return slide_span(zoom, timeline::Layout(slices));
}

// The span is cut to the slide: on a slide at output 5000 to 8000, a zoom from 2000 to 4000 gives
// 7000 to 8000.
std::optional<TimeRange> ZoomItem::slide_span(const ZoomItem& zoom, const timeline::Layout& layout) {
  if (!zoom.slide) return std::nullopt;
  auto span = layout.slide_span(*zoom.slide);
  if (!span) return std::nullopt;
  double start = std::min(span->start + std::max(zoom.source_start_ms, 0.0), span->end);
  double end = std::min(span->start + zoom.source_end_ms, span->end);
  // Also false when a time is NaN or the zoom starts at or beyond the slide's end, so no empty
  // range is returned.
  if (end > start) return TimeRange{start, end};
  return std::nullopt;
}

namespace zooms {

namespace {
// Clamp that leaves NaN as it is.
double clamp_keep_nan(double v, double lo, double hi) {
  if (std::isnan(v)) return v;
  return std::min(std::max(v, lo), hi);
}
}  // namespace

std::vector<ZoomItem> normalized(std::vector<ZoomItem> zooms) {
  for (auto& z : zooms) {
    // Swapping comes before the limits; otherwise a reversed zoom would lose its extent and shrink
    // to the 100 ms minimum.
    if (z.source_start_ms > z.source_end_ms) std::swap(z.source_start_ms, z.source_end_ms);
    z.source_start_ms = std::isnan(z.source_start_ms) ? 0.0 : std::max(z.source_start_ms, 0.0);
    // Uses the start just settled, so the order of these steps matters: 500 to 520 becomes 500 to
    // 600.
    z.source_end_ms =
        std::isnan(z.source_end_ms) ? z.source_start_ms + 100 : std::max(z.source_end_ms, z.source_start_ms + 100);
    // An infinite time would be stored as the largest number and read back as another value.
    if (!std::isfinite(z.source_start_ms)) z.source_start_ms = 0;
    // An infinite start has already become 0, so such a zoom ends up as 0 to 100.
    if (!std::isfinite(z.source_end_ms)) z.source_end_ms = z.source_start_ms + 100;
    // A level or target that is not a number would be stored as 0 and read
    // back as another value: it takes the new-zoom level and the centre.
    z.level = std::isnan(z.level) ? 2.0 : clamp_keep_nan(z.level, 1, 8);
    if (auto* m = std::get_if<ZoomManual>(&z.mode)) {
      for (auto& c : m->target) c = std::isnan(c) ? 0.5 : clamp_keep_nan(c, 0, 1);
    }
  }
  // Equal starts are ordered by id, so zooms with distinct ids come out the same whatever order
  // they went in.
  std::stable_sort(zooms.begin(), zooms.end(), [](const ZoomItem& a, const ZoomItem& b) {
    if (timeline::total_less(a.source_start_ms, b.source_start_ms)) return true;
    if (timeline::total_less(b.source_start_ms, a.source_start_ms)) return false;
    return a.id < b.id;
  });
  return zooms;
}

// Spans follow the order of the zooms, not output time, and one zoom on the recording can give
// several.
std::vector<ZoomSpan> output_spans(std::span<const ZoomItem> zooms, std::span<const Slice> slices) {
  timeline::Layout layout(slices);
  std::vector<ZoomSpan> out;
  for (const auto& z : zooms) {
    if (!z.is_active()) continue;
    if (z.slide) {
      auto i = layout.find_slide(*z.slide, false);
      if (!i) continue;
      double s = layout.start_of(*i);
      double e = s + slices[*i].slide->len_ms;
      double start = std::min(s + std::max(z.source_start_ms, 0.0), e);
      double end = std::min(s + z.source_end_ms, e);
      // Zooms on a slide are marked as not following the mouse, whatever their mode.
      if (end > start) out.push_back({start, end, z.level, false});
      continue;
    }
    const bool follows = std::holds_alternative<ZoomFollowMouse>(z.mode);
    for (const auto& r : layout.source_output_ranges(z.source_start_ms, z.source_end_ms)) {
      out.push_back({r.start, r.end, z.level, follows});
    }
  }
  return out;
}

void fill_gaps(std::vector<ZoomItem>& zooms, std::uint64_t& next_zoom_id, std::span<const Slice> slices, double level) {
  std::vector<TimeRange> covered;
  for (const auto& z : zooms) {
    // Disabled zooms do not count as cover, so new ones may be laid over them.
    if (z.is_active() && !z.slide) covered.push_back({z.source_start_ms, z.source_end_ms});
  }
  std::stable_sort(covered.begin(), covered.end(),
                   [](const TimeRange& a, const TimeRange& b) { return timeline::total_less(a.start, b.start); });
  std::vector<TimeRange> holes;
  for (const auto& s : slices) {
    if (!s.is_source()) continue;
    // `p` is how far the slice is covered so far. In a slice from 0 to 10000 with zooms 2000 to
    // 3000 and 2500 to 6000, the holes are 0 to 2000 and 6000 to 10000.
    double p = s.source_start_ms;
    for (const auto& r : covered) {
      if (p >= r.end || r.start >= s.source_end_ms) continue;
      if (p < r.start) holes.push_back({p, r.start});
      // The maximum keeps `p` from moving back when a zoom lies inside a longer one.
      p = std::max(p, r.end);
    }
    if (p < s.source_end_ms) holes.push_back({p, s.source_end_ms});
  }
  for (const auto& h : holes) {
    // normalized would stretch a shorter hole to 100 ms and push it over what follows.
    if (!(h.end - h.start >= 100)) continue;
    ZoomItem z;
    // The caller's counter moves on with each new zoom, so it still holds the next number to hand
    // out.
    z.id = next_zoom_id++;
    z.source_start_ms = h.start;
    z.source_end_ms = h.end;
    z.level = level;
    z.mode = ZoomFollowMouse{};
    zooms.push_back(z);
  }
  zooms = normalized(std::move(zooms));
}

}  // namespace zooms
}  // namespace palvoro
