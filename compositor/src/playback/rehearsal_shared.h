#pragma once
// What the rehearsal's pieces share inside the player: the first seconds
// every preparation draws first, the gate a playing preview holds shut, and
// the step back a preparing thread takes.

#include "base/src/cancel.h"
#include "base/src/pause_gate.h"

namespace palvoro::player::rehearsal {

// The first seconds from the playhead, rehearsed before the paused frame's
// counts (the frames after them are recorded far faster than they play).
inline constexpr double kFirstSeconds = 1;

// The calling thread gives way to the others of the process.
void lower_priority();

// Held shut while a preview plays.
PauseGate& play_gate();

// Where a preview plays, for the rehearsal following it: from output time
// `t` on now, held at `t` (its first frame not shown yet), or no longer.
void play_moves_from(double t);
void play_held_at(double t);
void play_ended();
// Waits while a preview plays and output time `t` lies more than `ahead`
// seconds past its playhead, until the playhead comes that near, the play
// ends or `stop` is set (`wake_for_stop` wakes the wait at once). False
// when stopped.
bool wait_for_playhead(double t, double ahead, const CancelFlag& stop);
void wake_for_stop();

}  // namespace palvoro::player::rehearsal
