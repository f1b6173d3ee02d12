#include "project/src/camera_layouts.h"

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kCameraLayout =
    json::enumeration<CameraLayout>("CameraLayout", {"hidden", "bubble", "sideBySide", "fullscreen", "cutout"});
PV_JSON_IMPL(CameraLayout, kCameraLayout)

constexpr auto kLayoutItem = json::record<LayoutItem>(
    "LayoutItem",                                         //
    json::req("id", &LayoutItem::id),                     //
    json::req("sourceStartMs", &LayoutItem::source_start_ms),
    json::req("sourceEndMs", &LayoutItem::source_end_ms),  //
    json::req("layout", &LayoutItem::layout),              //
    json::def("disabled", &LayoutItem::disabled).skip_if([](const bool& d) { return !d; }));
PV_JSON_IMPL(LayoutItem, kLayoutItem)

std::optional<CameraLayout> camera_layout_at(const std::vector<LayoutItem>& items, double t) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!it->disabled && it->source_start_ms <= t && t < it->source_end_ms) return it->layout;
  }
  return std::nullopt;
}

namespace camera_layouts {

std::optional<SpanEdge> edge_before(const std::vector<LayoutItem>& items, double t) {
  for (const auto& item : items) {
    if (item.disabled) continue;
    if (t - 0.5 > item.source_start_ms) return SpanEdge{false, item.source_start_ms, item.source_end_ms};
    if (t - 0.5 > item.source_end_ms) return SpanEdge{true, item.source_start_ms, item.source_end_ms};
  }
  return std::nullopt;
}

}  // namespace camera_layouts
}  // namespace palvoro
