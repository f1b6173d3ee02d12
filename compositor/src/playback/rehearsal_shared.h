#pragma once
// What the rehearsal's pieces share inside the player: the first seconds
// every preparation draws first, the gate a playing preview holds shut, and
// the step back a preparing thread takes.

#include <chrono>

#include "base/src/cancel.h"
#include "base/src/pause_gate.h"

namespace palvoro::player::rehearsal {

// The first seconds from the playhead, rehearsed before the paused frame's
// counts (the frames after them are recorded far faster than they play).
inline constexpr double kFirstSeconds = 1;

// How long a play goes on before the work done ahead of it waits for its
// end. Over a play's first seconds its frames meet what is new to them
// (the first frames from rest, the pans and clicks beginning), which that
// work makes before they get there; past them it would only take the
// processors from the frames shown, and the programs a later frame still
// lacks are made for it as it comes.
inline constexpr double kPlaysFirstSeconds = 4;

// The calling thread gives way to the others of the process.
void lower_priority();

// Held shut while a preview plays.
PauseGate& play_gate();

// Where a preview plays, for the rehearsal following it: from output time
// `t` on since `since` (now, unless the play went on from there earlier),
// held at `t` (its first frame not shown yet), or no longer.
void play_moves_from(double t, std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now());
void play_held_at(double t);
void play_ended();
// Waits while a preview plays and output time `t` lies more than `ahead`
// seconds past its playhead, until the playhead comes that near, the play
// ends or `stop` is set (`wake_for_stop` wakes the wait at once). False
// when stopped.
bool wait_for_playhead(double t, double ahead, const CancelFlag& stop);
void wake_for_stop();

// A preview plays, its playhead moving for more than its first seconds
// (`kPlaysFirstSeconds`) since it last started or was held.
bool play_goes_on();
// Work done ahead of a play, between two of its steps: waits while a
// preview plays past its first seconds, until the play ends, starts again
// (a seek, an edit's first frame held) or `stop` is set (`wake_for_stop`
// wakes the wait at once). False when stopped.
bool wait_while_the_play_goes_on(const CancelFlag& stop);

}  // namespace palvoro::player::rehearsal
