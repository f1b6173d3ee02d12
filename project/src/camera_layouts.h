#pragma once
// Camera layout spans: which way the camera picture is shown over stretches
// of the recording.

#include <array>
#include <cstdint>
#include <string_view>
#include <optional>
#include <utility>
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

// What choosing a layout from a moment on did.
struct SetLayoutOutcome {
  enum class Kind : std::uint8_t {
    Unchanged,  // nothing to change; `items` is a copy
    Changed,    // the span `id` that starts at the moment now has the layout
    Added,      // a new span `id` starts at the moment
    Cut,        // spans were cut at the moment and the base layout applies on
  };
  Kind kind = Kind::Unchanged;
  std::vector<LayoutItem> items;
  std::optional<std::uint64_t> id;
};

// Chooses `layout` from recording time `t` on, up to `end_ms` or the next
// span. `base` applies where no enabled span covers a moment; `new_id` is the
// id of a new span.
SetLayoutOutcome set_layout_at(const std::vector<LayoutItem>& items, double t, CameraLayout layout, CameraLayout base,
                               double end_ms, std::uint64_t new_id);

// Gives [min(a, b), max(a, b)] the layout. A span whose edges both lie within
// 50 ms of the range is changed in place; otherwise overlapping spans are cut
// (pieces split off take new_id + 1, new_id + 2, ...) and a new span with
// `new_id` is added unless the layout is the base. The id is the span that
// now holds the layout, if any.
std::pair<std::vector<LayoutItem>, std::optional<std::uint64_t>> set_layout_between(
    const std::vector<LayoutItem>& items, double a, double b, CameraLayout layout, CameraLayout base,
    std::uint64_t new_id);

// Removes the span; the enabled span just before it takes over its time.
std::vector<LayoutItem> remove(const std::vector<LayoutItem>& items, std::uint64_t id);

// A moment at which the layout in force changes.
struct LayoutChange {
  std::optional<std::uint64_t> span;
  double at_ms = 0;
  CameraLayout layout = CameraLayout::Hidden;
  bool operator==(const LayoutChange&) const = default;
};

// The moments below `limit_ms` at which the layout in force changes, from 0.
std::vector<LayoutChange> changes(const std::vector<LayoutItem>& items, CameraLayout base, double limit_ms);

// What a person reads for a layout in the choosers.
struct ChoiceLabel {
  std::string_view name;
  std::string_view description;
  bool operator==(const ChoiceLabel&) const = default;
};

ChoiceLabel choice_label(CameraLayout layout);

// Four layouts packed one a byte, lowest byte first.
constexpr std::uint32_t pack(CameraLayout a, CameraLayout b, CameraLayout c, CameraLayout d) {
  return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16 |
         static_cast<std::uint32_t>(d) << 24;
}

// The labels of four packed layouts in their order, for a four-way chooser.
// A byte that names no layout reads as hidden.
std::array<ChoiceLabel, 4> choice_labels(std::uint32_t packed);

}  // namespace camera_layouts
}  // namespace palvoro
