// The desktop input monitor for the session the program runs in: X11 raw
// events in an X11 session, the input devices in a Wayland session (where
// X11 shows only what happens in XWayland's own windows).

#include <atomic>
#include <cstdint>

#include "platform/src/host/session.h"
#include "platform/src/linux/evdev_input.h"
#include "platform/src/linux/input_backends.h"
#include "platform/src/linux/x11_connection.h"

namespace palvoro::platform::input {

namespace {

// x in the high half, y in the low; kNone until a position is noted.
constexpr std::uint64_t kNone = ~std::uint64_t{0};
std::atomic<std::uint64_t> g_noted{kNone};

std::optional<PointerState> noted() {
  const std::uint64_t v = g_noted.load(std::memory_order_relaxed);
  if (v == kNone) return std::nullopt;
  PointerState s;
  s.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(v >> 32));
  s.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return s;
}

XkbKeyboard session_keyboard() {
  if (auto conn = x11::Connection::open()) {
    if (auto k = XkbKeyboard::from_x11(conn->get())) return std::move(*k);
  }
  if (auto k = XkbKeyboard::from_names()) return std::move(*k);
  return std::move(*XkbKeyboard::from_names("us"));
}

}  // namespace

void note_pointer_position(std::int32_t x, std::int32_t y) {
  g_noted.store((std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y),
                std::memory_order_relaxed);
}

Result<std::unique_ptr<InputMonitor>> open_device_input_monitor() {
  const evdev::Scan found = evdev::scan();
  if (found.readable.empty()) {
    return fail(Error(found.unreadable > 0 ? "this account may not read the input devices"
                                           : "there are no input devices to read"));
  }
  return evdev::open(found.readable, session_keyboard(), evdev::device_folder());
}

Result<std::unique_ptr<InputMonitor>> InputMonitor::open(std::string_view hotkey_letters) {
  // Keys cannot be grabbed from the devices; the take hotkeys are still
  // recognised among the keys read, but other programs see them too.
  if (session::is_wayland()) return open_device_input_monitor();
  return open_x11_input_monitor(hotkey_letters);
}

std::optional<PointerState> pointer_state() {
  if (session::is_wayland()) {
    if (auto p = noted()) return p;
  }
  return x11_pointer_state();
}

DeviceAccess device_access() {
  if (!session::is_wayland()) return DeviceAccess::NotNeeded;
  const evdev::Scan found = evdev::scan();
  if (!found.readable.empty()) return DeviceAccess::Readable;
  return found.unreadable > 0 ? DeviceAccess::NotAllowed : DeviceAccess::NoDevices;
}

}  // namespace palvoro::platform::input
