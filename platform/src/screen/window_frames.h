#pragma once
// Where a top-level window lies on the desktop, for window recordings.
//
// On Linux a window is an X window id; its frame is its rectangle on the
// root window (border included).

#include <cstdint>
#include <optional>

#include "platform/src/display/monitors.h"

namespace palvoro::platform::screen {

// Whether the window exists.
bool window_exists(std::uint32_t window);

// The window's rectangle in desktop pixels; nothing when the window does not
// exist, is not shown or the display cannot be reached.
std::optional<display::PixelRect> window_frame(std::uint32_t window);

}  // namespace palvoro::platform::screen
