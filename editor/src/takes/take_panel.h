#pragma once
// The floating panel of a take being recorded: where the take stands and
// its controls (cancel in the countdown; stop, retake and next take while
// recording). It changes nothing but what its buttons send.

#include "editor/src/takes/take_recorder.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::take_recorder {

// The panel's contents for the take's stage, 380 points wide.
void controls(TakeRecorder& take, ui_kit::Color hint_color, ui_kit::Ui& ui);
// The height `controls` takes for the take's stage.
float controls_height(const TakeRecorder& take);
// "Stop", "Retake" and "Next take" in one row as wide as the panel.
void control_buttons(ui_kit::Ui& ui, TakeRecorder& take);

// The whole seconds the countdown dial shows: 3, 2, 1.
int countdown_seconds(Clock::time_point deadline, Clock::time_point now);

}  // namespace palvoro::take_recorder
