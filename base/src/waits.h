#pragma once
// The window thread never waits. The thread that runs the frames marks
// itself (or is marked while it builds a frame); every blocking wait of ours
// (a join of a thread still running, a channel's blocking receive, a flush
// of a latest job's work) asks `waits::check` first. On the window thread, outside an
// `Allow` scope, the wait is a fault: a process started with
// PALVORO_WINDOW_WAITS=fail (the test runs set it) ends at once, naming the
// wait and where it was called from; any other process logs it once for
// each wait and goes on.
//
// An `Allow` scope lets the window thread wait where the wait is meant and
// bounded, for a step that cannot be done otherwise; each use says why. The
// quit, whose waits are bounded as a whole, ends the checks for good with
// `process_ending`.

#include <string_view>

namespace palvoro::waits {

// The calling thread runs the frames from now on (the program's loop).
void mark_window_thread();
// A frame is being built on the calling thread (between the kit host's
// begin and end of a frame): until it ends the thread counts as the window
// thread, so that a test driving frames by hand is checked inside them.
void enter_frame();
void leave_frame();
// The calling thread is the window thread now.
bool on_window_thread();

// Called before a blocking wait named `what` (say what is waited for).
// Returns at once unless the wait is a fault; see above.
void check(std::string_view what);

// True when `check` would find a fault on this thread now.
bool forbidden();

// The process is ending (the quit's last steps, the program's statics going):
// from now on every thread may wait, `why` says for the log.
void process_ending(const char* why);

class Allow {
 public:
  // `why`: a static text saying why this wait is allowed, kept for the log.
  explicit Allow(const char* why);
  ~Allow();
  Allow(const Allow&) = delete;
  Allow& operator=(const Allow&) = delete;

 private:
  const char* previous_;
};

}  // namespace palvoro::waits
