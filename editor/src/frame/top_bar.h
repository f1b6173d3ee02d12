#pragma once
// The body of the "ed-topbar" panel: the title bar with the agents button
// the application hands over and the style presets' menu.

namespace palvoro {
struct Editor;
namespace ui_kit {
class Ui;
}
}  // namespace palvoro

namespace palvoro::frame {

void top_bar(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::frame
