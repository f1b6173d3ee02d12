#pragma once
// Camera layout spans: which way the camera picture is shown over stretches
// of the recording.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro {

enum class CameraLayout {
  Hidden,      // only the screen
  Bubble,      // the camera in a shape over a corner
  SideBySide,  // screen and camera next to each other
  Fullscreen,  // only the camera
  Cutout,      // the person without background over the screen
};
PV_JSON(CameraLayout);

// One layout over [source_start_ms, source_end_ms) of the recording.
struct LayoutItem {
  std::uint64_t id = 0;
  double source_start_ms = 0;
  double source_end_ms = 0;
  CameraLayout layout = CameraLayout::Hidden;
  bool disabled = false;  // switched off, kept on the lane

  bool operator==(const LayoutItem&) const = default;
};
PV_JSON(LayoutItem);

// The layout in force at recording time `t`: of the enabled spans covering
// it, the one met first walking the list from its end. None when no enabled
// span covers `t` (which differs from a covering "hidden" span).
std::optional<CameraLayout> camera_layout_at(const std::vector<LayoutItem>& items, double t);

namespace camera_layouts {

// One edge of an enabled span.
struct SpanEdge {
  bool is_end = false;  // false: the span's start; true: its end
  double source_start_ms = 0;
  double source_end_ms = 0;

  bool operator==(const SpanEdge&) const = default;
};

// Walks the edges of the enabled spans in list order (each span's start,
// then its end) and returns the first that lies more than 0.5 ms before `t`.
std::optional<SpanEdge> edge_before(const std::vector<LayoutItem>& items, double t);

}  // namespace camera_layouts
}  // namespace palvoro
