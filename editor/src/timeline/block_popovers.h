#pragma once
// What a block's menu holds: the zoom popover (its level, what it follows,
// instant or switched off, a glass loupe, its look on every zoom, split,
// duplicate, delete) and the label a zoom block shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline::blocks {

// The levels the zoom popover offers, in order.
inline constexpr double kZoomLevels[] = {1.2, 1.6, 2.0, 2.4, 2.6};

// "2.0×": one decimal and the times sign.
std::string level_text(double level);

// The zoom's rows; true when a row was used (the menu then closes). A zoom
// that is gone draws nothing.
bool zoom_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t zoom_id, std::vector<EditorEffect>& actions);

// What a zoom block says: its level and a detail ("Follows clicks",
// "On the slide · instant", "Disabled"); nothing for a zoom that is gone.
struct BlockLabel {
  std::string title;
  std::optional<std::string> detail;
};
BlockLabel zoom_label(const ZoomItem* zoom);

}  // namespace palvoro::timeline::blocks
