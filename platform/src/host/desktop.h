#pragma once
// The desktop as the application's host sees it, on a display connection of
// its own: an unmapped host window, notices of display and work-area
// changes, global key grabs, raw button presses anywhere, and the lists and
// properties of other programs' windows. Driven from one thread (the UI
// thread): events are handled when it calls `dispatch`, which it does when
// `fd` is readable. Nothing here blocks for long or spins.
//
// On Linux: XCB on the root window (RandR notify, _NET_WORKAREA, XGrabKey per
// Lock/NumLock variant, XInput2 raw presses).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::desktop {

struct Events {
  std::function<void()> displays_changed;
  std::function<void()> work_area_changed;
  std::function<void(std::uint32_t id)> hotkey;  // a grabbed key went down (no autorepeat)
  // A button went down anywhere (1 left, 2 middle, 3 right, 8/9 side); the
  // pointer's desktop pixels at that moment. Never taken from its target.
  std::function<void(std::int32_t x, std::int32_t y, std::uint8_t button)> press;
};

// Opens the connection and the host window. Fails when there is no display.
Status open(Events events);
void close();
int fd();                     // -1 when closed
std::uint32_t host_window();  // 0 when closed
// Handles every event that arrived.
void dispatch();
// Whether events wait that the connection read while this thread waited for
// a reply (the descriptor shows nothing for them): `dispatch` handles them.
bool has_pending();

// --- global keys -----------------------------------------------------------

// An X key symbol and modifiers (Super is Mod4).
struct KeyChord {
  std::uint32_t keysym = 0;
  bool ctrl = false, alt = false, shift = false, super = false;
};
enum class GrabResult : std::uint8_t { Grabbed, Refused, NoKey };
// Grabs the chord on the root in every Lock/NumLock variant, checked: when
// another client holds any variant the grab is undone and `Refused`. A chord
// whose key the keyboard lacks gives `NoKey`. Re-grabbing an id replaces it.
GrabResult grab_key(std::uint32_t id, const KeyChord& chord);
void ungrab_key(std::uint32_t id);

// --- raw presses -----------------------------------------------------------

// Starts or stops reporting every button press through `Events::press`.
Status watch_presses(bool on);

// --- windows of other programs -------------------------------------------------

struct ClientWindow {
  std::uint32_t window = 0;
  std::string title;  // _NET_WM_NAME, else WM_NAME
  std::uint32_t pid = 0;  // 0 when unknown
  bool minimised = false;
};
// _NET_CLIENT_LIST_STACKING, topmost first; empty without a window manager.
std::vector<ClientWindow> client_windows();
std::string window_title(std::uint32_t window);
std::optional<std::uint32_t> window_pid(std::uint32_t window);
// Asks the window manager to move and size a window of another program (its
// frame's top-left at x, y; its own area width × height, in the desktop's
// pixels), as a pager would; without a window manager the window itself is
// configured.
Status move_resize_window(std::uint32_t window, std::int32_t x, std::int32_t y, std::uint32_t width,
                          std::uint32_t height);
// Asks a window of another program to close, as its close button would
// (WM_DELETE_WINDOW). Only the window's own connection to X is used: no
// input is sent, so the desktop asks the person nothing.
Status close_window(std::uint32_t window);
// The largest _NET_WM_ICON picture no bigger than `largest` (else the
// smallest), as straight RGBA; none when the window has none.
struct Icon {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
std::optional<Icon> window_icon(std::uint32_t window, std::uint32_t largest);

}  // namespace palvoro::platform::desktop
