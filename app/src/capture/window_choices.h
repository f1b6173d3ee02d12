#pragma once
// The desktop's windows as the picker and the area cover need them, read
// from the window manager: the client list in stacking order (topmost
// first), frames with their decorations, in desktop points (y down).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/src/capture/picker.h"

namespace palvoro::window_choices {

// Visible, not minimised windows at least 40 x 40 points; this program's own
// only when asked. App icons are cached by process id for the thread.
std::vector<picker::WindowChoice> list(bool show_own_windows);
// A window's frame while it is mapped and not minimised.
std::optional<capture::Rect> frame_if_visible(std::uint32_t window);

}  // namespace palvoro::window_choices
