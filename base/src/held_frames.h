#pragma once
// A test hook: PALVORO_TEST_FRAME_DELAY_MS="100-300" holds back each frame
// of the window and each draw of the preview by a time drawn from that
// range, as a busy machine would, so that keys pile up between frames and
// the preview lags the edits. Unset (the program as people run it),
// nothing waits.

#include <string_view>

namespace palvoro::held_frames {

// Waits the next drawn time, or returns at once when the hook is off.
void hold();

// A test hook: PALVORO_TEST_HELD_STEPS="preview-build,driver-code" holds a
// step of each job named there for a minute, without a way to interrupt it,
// as a driver's compile or one recognition does on a busy machine: what
// ends the program must not wait for it; "job:ms" holds it that many
// milliseconds instead (a step a busy machine makes late). Unset, nothing
// waits.
void hold_step(std::string_view job);

// A test hook: PALVORO_TEST_HELD_TO_QUIT="agent-setup" holds a step of each
// job named there until the program's quit has begun, so that the quit meets
// the job under way. Unset, nothing waits.
void hold_until_quit(std::string_view job);
// The program's quit has begun: the steps held until then go on.
void quit_began();

}  // namespace palvoro::held_frames
