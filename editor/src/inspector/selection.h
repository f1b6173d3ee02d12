#pragma once
// The card of the timeline selection: a panel for the selected item (or
// for several), each opening with a header that names the item and its
// time on the video.

#include <string>

#include "editor/src/frame/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::selection {

// The header's title of a selected item's kind, and its time text.
std::string panel_title(SelectionKind kind);
std::string time_range_text(double start_ms, double end_ms);
// The output span of a selected item; none when it is not on the video.
std::optional<std::pair<double, double>> item_span(const EditorState& state, SelectedItem item);

void show_panel(ui_kit::Ui& ui, Editor& e);

}  // namespace palvoro::selection
