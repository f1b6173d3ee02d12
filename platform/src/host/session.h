#pragma once
// What kind of desktop session the program runs in.

namespace palvoro::platform::session {

// True when the desktop is a Wayland session (XDG_SESSION_TYPE=wayland or
// WAYLAND_DISPLAY set): our windows then run through XWayland, and the
// desktop's input and screen are reached through other roads than X11.
bool is_wayland();

}  // namespace palvoro::platform::session
