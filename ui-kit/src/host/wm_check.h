#pragma once
// The desktop's window manager announces itself with a check window: the
// root's `_NET_SUPPORTING_WM_CHECK` names a window whose own property of that
// name names itself. While a window manager starts (the root's property is
// set a moment before its window's) or after one ended without taking its
// property back, the root names a window that does not answer. The window
// library starts its X side once per program and, meeting that, keeps its
// error handler set, which aborts the program at its first window. So the
// check is settled before the window library starts: a window manager that
// is starting is waited for, and a root property that names no working
// check window is taken back (a window manager that starts later sets its
// own).

#include <chrono>
#include <cstdint>

namespace palvoro::ui_kit {

enum class WmCheck : std::uint8_t {
  NoDisplay,  // no X display could be reached
  Absent,     // no window manager announces itself
  Running,    // the root names a check window that answers
  Removed,    // the root named a window that did not answer; taken back
};

// Settles the check on `display_name` (null: $DISPLAY), waiting at most
// `wait` for a check window that exists to answer.
WmCheck settle_wm_check(const char* display_name, std::chrono::milliseconds wait);

// The process's X error handler (Xlib's, one for all connections), and
// setting it back. The window library puts back the one it found after each
// of its own checks: another one after it started means that a window
// manager came or went while it looked, and it kept its own.
void* x_error_handler();
void set_x_error_handler(void* handler);

}  // namespace palvoro::ui_kit
