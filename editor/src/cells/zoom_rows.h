#pragma once
// The Zoom tab's "Zoom in on clicks" section beyond its switch: the button
// that gives every zoom of the project the tab's zoom level in one step.

#include <cstddef>
#include <string>
#include <vector>

#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::cells {

inline constexpr const char* kZoomOnClicksHint = "Make a zoom wherever you click (new recordings, and Restore auto zooms)";

// The level kept within 1..8 (not finite: none).
std::optional<double> zoom_level_in_range(double level);
// How many zooms of the list have another level than `level`.
std::size_t zooms_off_level(const std::vector<ZoomItem>& zooms, double level);
// "2.5" for 2.5, "2" for 2: the level as a plain decimal number.
std::string plain_level(double level);
// Gives every zoom `level` (kept within 1..8) as one undo step labelled
// "Zoom 2.5×", sealed unless an edit group is open; returns how many
// zooms changed.
std::size_t set_every_zoom_level(EditorState& state, double level);

// "Use 2.5× for every zoom (3)", shown only while some zoom differs; a
// click changes them and queues a toast that offers to undo.
void use_level_for_every_zoom(ui_kit::Ui& ui, EditorState& state, double level, std::vector<EditorEffect>& effects);

}  // namespace palvoro::cells
