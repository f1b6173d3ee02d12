#pragma once
// What the rehearsal's pieces share inside the player: the first seconds
// every preparation draws first, the gate a playing preview holds shut, and
// the step back a preparing thread takes.

#include "base/src/pause_gate.h"

namespace palvoro::player::rehearsal {

// The first seconds from the playhead, rehearsed before the paused frame's
// counts (the frames after them are recorded far faster than they play).
inline constexpr double kFirstSeconds = 1;

// The calling thread gives way to the others of the process.
void lower_priority();

// Held shut while a preview plays.
PauseGate& play_gate();

}  // namespace palvoro::player::rehearsal
