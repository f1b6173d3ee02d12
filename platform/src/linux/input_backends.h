#pragma once
// The desktop input monitor's back ends; `InputMonitor::open` picks one for
// the session it runs in.

#include <memory>
#include <optional>
#include <string_view>

#include "base/src/error.h"
#include "platform/src/input/input_monitor.h"

namespace palvoro::platform::input {

// XInput2 raw events on the X server's root window (an X11 session).
Result<std::unique_ptr<InputMonitor>> open_x11_input_monitor(std::string_view hotkey_letters);
std::optional<PointerState> x11_pointer_state();

// The input devices under /dev/input (a Wayland session).
Result<std::unique_ptr<InputMonitor>> open_device_input_monitor();

}  // namespace palvoro::platform::input
