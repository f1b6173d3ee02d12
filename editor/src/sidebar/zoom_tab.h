#pragma once
// The Zoom tab: how things move (one motion feel for zooms, the camera and
// the pointer), zooming in on clicks, the list of the video's zooms, and
// the zooms' finer settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/cells/blocks.h"

namespace palvoro::zoom_tab {

struct ZoomEntry {
  double output_ms = 0;
  std::uint64_t id = 0;
  double level = 2;
  bool disabled = false;
};
// The project's zooms on the output, earliest first; zooms whose start
// the output does not show are left out.
std::vector<ZoomEntry> zoom_entries(const EditorState& state);
// An output time as minutes, seconds and hundredths ("1:23.45").
std::string clock_text(double ms);

// The level new zooms from clicks are given: 1.5×, 2×, 2.5× or 3×; a click
// writes the level and names the change "Zoom level".
inline constexpr double kClickZoomLevels[4] = {1.5, 2, 2.5, 3};
// The button within 0.05 of the level, none when no button is that close.
std::optional<std::size_t> level_button(double level);
void level_buttons(ui_kit::Ui& ui, double& level, std::optional<std::string>& label);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::zoom_tab
