#pragma once
// While a part is recorded from inside the editor: a dimming layer that
// takes every click over the whole window, and the take's controls in a
// panel at its centre. Both keep the dark look whatever the theme.

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}
namespace palvoro::take_recorder {
class TakeRecorder;
}

namespace palvoro::recording_overlay {

// "recording-dim": the rectangle painted in black at 158/255, one region
// that senses clicks and hovers so that nothing below gets them.
void dim(ui_kit::Ui& ui, ui_kit::Rect screen);

// "recording-panel": centred, 380 wide inside a 12 margin, radius 24, the
// dark palette's panel fill and border, a shadow 10 down with a 28 blur.
void panel(ui_kit::Ui& ui, take_recorder::TakeRecorder& take);

// Both, on the frames on which the editor's take recorder is active.
void draw(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::recording_overlay
