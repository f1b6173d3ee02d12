#pragma once
// The top-level windows of an X display, as the screen capture and the
// capture exclusion see them. For the Linux back ends.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/src/linux/x11_connection.h"

namespace palvoro::platform::x11 {

// The property that marks a window as left out of captures.
inline constexpr std::string_view kCaptureExcludedAtom = "_PALVORO_CAPTURE_EXCLUDED";
// The property on a panel of ours that the window manager manages (inside
// its frame, or alone where it frames no undecorated window): held off a
// take's recorded place like the panels that bypass the window manager,
// where the program's other managed windows are not.
inline constexpr std::string_view kManagedPanelAtom = "_PALVORO_MANAGED_PANEL";

// The atom of `name`; XCB_ATOM_NONE when it fails, or when `only_if_exists`
// and no client has made it yet.
xcb_atom_t atom(const Connection& x, std::string_view name, bool only_if_exists);

struct TopWindow {
  xcb_window_t id = 0;  // the child of the root window
  // Its outer rectangle on the desktop, border included.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint16_t border = 0;
  bool viewable = false;
  bool override_redirect = false;
  // Its bounding shape (X Shape extension) differs from its rectangle: the
  // screen shows it only inside `shape_rectangles`.
  bool shaped = false;
  // The window, or the client window a window manager framed in it, carries
  // the capture exclusion mark.
  bool excluded = false;
};

// The root window's children, bottom of the stack first. With `viewable_only`
// only the shown ones are listed, and a window whose bounding shape is empty
// (it shows nothing and takes no input) is left out too. `mark` is the exclusion atom (XCB_ATOM_NONE
// when none exists: nothing is marked). The requests of each step are sent
// together, so the scan costs a few round trips however many windows there
// are.
std::vector<TopWindow> top_level_windows(const Connection& x, xcb_atom_t mark, bool viewable_only);

// Of `windows` (top-level windows as listed above), those that are the
// desktop itself: the window a file manager draws the wallpaper and the
// desktop's icons in (_NET_WM_WINDOW_TYPE_DESKTOP on it or, inside a window
// manager's frame, on the client window), as top-level ids.
std::vector<xcb_window_t> desktop_windows(const Connection& x, const std::vector<TopWindow>& windows);

// A rectangle of the desktop, in pixels.
struct Box {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  std::int64_t area() const { return empty() ? 0 : (right - left) * (bottom - top); }
};
Box intersect(const Box& a, const Box& b);
// Appends `from` without `cut` to `out`: at most four boxes.
void subtract(const Box& from, const Box& cut, std::vector<Box>& out);
inline Box box_of(const TopWindow& w) { return Box{w.x, w.y, std::int64_t{w.x} + w.width, std::int64_t{w.y} + w.height}; }

// The rectangles of each shaped window's bounding shape, on the desktop, one
// list per window in the order given (asked together: one round trip).
std::vector<std::vector<Box>> shape_rectangles(const Connection& x, const std::vector<const TopWindow*>& windows);

// A few boxes that hold every rectangle of `rects` (as a window's shape
// gives them: rows top to bottom), merging neighbours whose sides nearly
// line up, at most `most` of them; what they hold beyond the rectangles is
// kept small.
std::vector<Box> cover_boxes(const std::vector<Box>& rects, std::size_t most);

}  // namespace palvoro::platform::x11
