#pragma once
// Drawing an outside document (an SVG logo, a PDF page) with a deadline. The
// drawing runs on a named thread of its own; the caller waits for it at most
// the deadline. A drawing that overruns is asked to stop through its cancel
// flag and its result is dropped; since the drawing libraries cannot be
// interrupted midway, it may run on to its end, bounded by the checks made
// before it started. Its thread stays owned by this module (a `Workers`
// set): finished threads are joined by the next drawing, the rest when the
// program ends.

#include <chrono>
#include <functional>
#include <string>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro::pictures {

using DrawFn = std::function<Result<RgbaPicture>(const CancelFlag&)>;

// The drawing's result, or, after `deadline`, an error whose cause is
// "<what> took longer than <n> seconds to draw" (kind TimedOut).
Result<RgbaPicture> draw_with_deadline(std::string thread_name, std::string what, std::chrono::milliseconds deadline,
                                       DrawFn draw);

// Drawings whose threads still run: those given up run on to their end (one
// that answered in time ends a moment after its answer).
std::size_t overrunning_draws();

}  // namespace palvoro::pictures
