#pragma once
// The camera lane's takes band with the take menu, the lane's own menu and
// its header's "Record yourself" button.

#include <string>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline::camera_takes_lane {

// "Take N" by the take's place in the project's list, "Take" when absent.
std::string take_label(const EditorState& s, std::uint64_t id);
// A segment's hover text.
std::string tooltip(const std::string& label, double length_ms, bool voice);
// The menu of the camera lane's empty part ("Record yourself…"), opened by a
// secondary press on `background`.
void lane_menu(ui_kit::Ui& ui, LaneCtx& ctx, const ui_kit::Response& background);
void draw_header(ui_kit::Ui& ui, LaneCtx& ctx, Rect header);
// The takes in `band`, with their drags.
void draw_band(ui_kit::Ui& ui, LaneCtx& ctx, Rect band);

}  // namespace palvoro::timeline::camera_takes_lane
