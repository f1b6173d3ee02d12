#pragma once
// The program's D-Bus work: one GLib main context that a single thread
// iterates as part of its own poll (the "ui-wake" thread). Replies, signals
// and method calls of our services run there; their handlers must hand
// their work to the UI thread and return.

#include <functional>
#include <vector>

#include <poll.h>

namespace palvoro::platform::bus {

// The iterating thread calls these around its poll: `before_poll` appends
// the context's descriptors to `fds` and lowers `timeout_ms` (-1 none) to
// the context's next deadline; `after_poll` runs what became ready.
// `begin` makes the calling thread the context's owner.
void begin();
void before_poll(std::vector<pollfd>& fds, int& timeout_ms);
void after_poll(std::vector<pollfd>& fds, std::size_t first);
void end();

// Runs `work` on the iterating thread (soon, in its next round).
void invoke(std::function<void()> work);

// --- the shared connections ---------------------------------------------

// Connects the process's shared session bus connection, the one GLib hands
// every caller of g_bus_get (the desktop settings' back end among them),
// and keeps it from ending the program when its bus goes away: GLib's
// default for that connection is to raise SIGTERM then, and a bus this
// program did not start (one started for the display by dbus-launch) may
// close whenever its owner ends. Call before reading the desktop's
// settings. False when there is no session bus; cheap after the first call.
bool hold_session_bus();

// --- logind --------------------------------------------------------------

// `on_prepare(true)` before the computer sleeps, `(false)` after it woke.
// Nothing happens without a system bus.
void watch_sleep(std::function<void(bool going)> on_prepare);
// Holds (on) or lets go (off) a delay inhibitor: while held, a sleep waits
// until it is let go or the system's limit passes.
void set_sleep_delay(bool on);

}  // namespace palvoro::platform::bus
