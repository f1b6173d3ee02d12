#pragma once
// Windows of this program that screen captures leave out: a window marked
// here never shows in a recorded frame or a still; its place shows what lies
// beneath it.
//
// On Linux the mark is a property of the X window. The screen grabber looks
// for it on every top-level window and, one level down, on the client window
// a window manager framed, and composes the picture from the other windows'
// own pixmaps (Composite) wherever a marked window lies.

#include <cstdint>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::screen {

// Marks the window (an X window id) as left out of captures, or takes the
// mark off again. The mark holds while the window is hidden and shown again.
Status mark_excluded_from_capture(std::uint32_t window, bool excluded = true);

// Whether the window carries the mark; false for a window that does not
// exist.
bool is_excluded_from_capture(std::uint32_t window);

// A top-level window of this process.
struct OwnWindow {
  std::uint32_t id = 0;
  // A floating panel: kept above other windows, a tool or notification
  // window, or one that bypasses the window manager.
  bool floating = false;
  bool excluded = false;  // carries the mark
};

// Where the desktop itself makes the recorded pictures (Wayland), no mark
// can keep a window out of them: the window is then made fully transparent
// for as long as the recording runs (the desktop draws none of it, to the
// person as to the stream), or shown again. On X: the window's
// _NET_WM_WINDOW_OPACITY, which the compositor honours for XWayland windows.
Status hide_from_desktop(std::uint32_t window, bool hidden);

// The top-level windows of this process (those whose _NET_WM_PID is this
// process's id), shown or hidden, bottom of the stack first; nothing when
// the display cannot be reached.
std::vector<OwnWindow> own_top_level_windows();

// Whether a press at (x, y), in root pixels, lands on a panel of this
// process: the topmost top-level window that takes input there bypasses the
// window manager and names this process. A click-through panel lets the
// press reach the window beneath it, so it does not count.
bool own_panel_under(std::int32_t x, std::int32_t y);

}  // namespace palvoro::platform::screen
