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
  bool viewable = false;
  bool override_redirect = false;
  // The window, or the client window a window manager framed in it, carries
  // the capture exclusion mark.
  bool excluded = false;
};

// The root window's children, bottom of the stack first. With `viewable_only`
// only the shown ones are listed. `mark` is the exclusion atom (XCB_ATOM_NONE
// when none exists: nothing is marked). The requests of each step are sent
// together, so the scan costs a few round trips however many windows there
// are.
std::vector<TopWindow> top_level_windows(const Connection& x, xcb_atom_t mark, bool viewable_only);

}  // namespace palvoro::platform::x11
