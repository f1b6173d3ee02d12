#pragma once
// A pause that its job's stop ends early: a worker that waits between polls
// of a service (or before it tries again) stops within a moment of being
// told, so that whoever ends it never waits out the pause.

#include <chrono>

#include "base/src/cancel.h"

namespace palvoro {

// Waits `length`, or less once `stop` is set; checked as every wait of ours
// is (the window thread never pauses). True when the whole pause passed,
// false when `stop` ended it (or was set already).
bool pause_unless_cancelled(const CancelFlag& stop, std::chrono::milliseconds length);

}  // namespace palvoro
