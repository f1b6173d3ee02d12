#pragma once
// The voiceover row of the sound settings: how many voiceover takes the
// project has and how long they are together, one toggle to mute or
// unmute them all, and the button that records a new one from the
// playhead.

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::takes_ui {

// The row's control, `width` wide.
void voiceover_row(ui_kit::Ui& ui, Editor& e, float width, ui_kit::Color secondary);

}  // namespace palvoro::takes_ui
