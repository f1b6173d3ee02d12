#pragma once
// Windows of this program that screen captures leave out: a window marked
// here never shows in a recorded frame or a still; its place shows what lies
// beneath it.
//
// On Linux the mark is a property of the X window. The screen grabber looks
// for it on every top-level window and, one level down, on the client window
// a window manager framed, and composes the picture from the other windows'
// own pixmaps (Composite) wherever a marked window lies.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "platform/src/display/monitors.h"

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

// Where the desktop makes the recorded pictures itself (Wayland), it draws an
// XWayland window that bypasses the window manager whatever its opacity: our
// panels over what a take records are unmapped for as long as the take
// records it. The rectangle (root pixels) is the process's one recorded
// place, none between takes; a panel shown meanwhile over it stays unmapped
// and is held for the take like the others.
void set_recorded_region(std::optional<display::PixelRect> region);
std::optional<display::PixelRect> recorded_region();
// Whether a window at `frame` (root pixels) lies over the recorded place.
bool over_recorded_region(const display::PixelRect& frame);
// Runs `map` (which maps a panel at `frame` and sends the request to the
// server) unless `frame` lies over the recorded place, and `hold` (which
// marks the panel held and has the server take the mark) when it does:
// false then. The recorded place is not set or cleared meanwhile: a take
// that begins while a panel is being shown either finds it mapped when it
// looks for our panels, or is found by it; one that ends finds it held and
// maps it.
bool map_unless_over_recorded_region(const display::PixelRect& frame, const std::function<void()>& map,
                                     const std::function<void()>& hold);

// Unmaps this process's panels (windows that bypass the window manager, and
// the panels it manages, found inside its frames) that carry the mark and
// lie over `region`, and holds them for the take (a property of the window,
// which the panel that hides the window itself takes off).
// Waits for the server; gives how many it unmapped.
Result<std::size_t> hold_own_windows_off(const display::PixelRect& region);
// Notes that a panel of this process (an override-redirect window, left
// out of captures or filmed) was just unmapped from `frame` (root pixels).
// For a moment after, the screen may still show it there, or a hole where
// it was: without a compositing manager the window beneath draws the
// uncovered part again only once its program has handled the exposure, and
// a compositing manager paints its next picture a little later. Grabs
// therefore compose such a place from the other windows' own pictures, as
// they compose a marked window's, for `kUnmappedStaleFor` after it.
void note_own_panel_unmapped(const display::PixelRect& frame);
inline constexpr std::chrono::milliseconds kUnmappedStaleFor{400};
// The places noted within the last `kUnmappedStaleFor`.
std::vector<display::PixelRect> recently_unmapped_own_panels();
// Whether (x, y), in root pixels, lies where a panel of this process was
// unmapped within the last `span` (at most `kUnmappedKeptFor`): a press read
// late, after the panel it landed on went away, was still the panel's.
bool own_panel_was_under(std::int32_t x, std::int32_t y, std::chrono::milliseconds span);
inline constexpr std::chrono::milliseconds kUnmappedKeptFor{5000};

// Maps again, raised, every window of this process still held for a take
// (a managed one asks its window manager for its place above the others,
// once the window manager has let it go: a second at most). Off the window
// thread.
void release_held_windows();
// Whether the window is mapped (false for one that does not exist).
bool window_mapped(std::uint32_t window);

// The top-level windows of this process (those whose _NET_WM_PID is this
// process's id), shown or hidden, bottom of the stack first; nothing when
// the display cannot be reached.
std::vector<OwnWindow> own_top_level_windows();

// Whether a press at (x, y), in root pixels, lands on a panel of this
// process: the topmost top-level window that takes input there bypasses the
// window manager and names this process, or is (or frames) a panel of this
// process that the window manager manages. A click-through panel lets the
// press reach the window beneath it, so it does not count.
bool own_panel_under(std::int32_t x, std::int32_t y);

}  // namespace palvoro::platform::screen
