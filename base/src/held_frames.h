#pragma once
// A test hook: PALVORO_TEST_FRAME_DELAY_MS="100-300" holds back each frame
// of the window and each draw of the preview by a time drawn from that
// range, as a busy machine would, so that keys pile up between frames and
// the preview lags the edits. Unset (the program as people run it),
// nothing waits.

namespace palvoro::held_frames {

// Waits the next drawn time, or returns at once when the hook is off.
void hold();

}  // namespace palvoro::held_frames
