#pragma once
// The frame's side of recording yourself: the flow drawn each frame over
// the panels, with the stage's picture and player.

namespace palvoro {
struct Editor;
namespace ui_kit {
class Ui;
}
}  // namespace palvoro

namespace palvoro::frame {

// Once a frame, over the panels.
void show_record_yourself(Editor& e, ui_kit::Ui& ui);

}  // namespace palvoro::frame
