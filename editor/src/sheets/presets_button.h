#pragma once
// The title bar's "Style presets" button and menu, for callers that do not
// need the presets' state (it lives with the editor's sheets).

namespace palvoro {
struct Editor;
namespace ui_kit {
class Ui;
}
}  // namespace palvoro

namespace palvoro::sheets {
void presets_button(Editor& e, ui_kit::Ui& row);
}  // namespace palvoro::sheets
