#pragma once
// Every pointer and key action on the desktop, as the recorder's input
// hooks need them, and the global take hotkeys, which are grabbed so that no
// other program sees them.
//
// On Linux in an X11 session: XInput2 raw events on the root window; keys
// are given as the virtual key codes the recording stores, with the text the
// key types (xkbcommon); the hotkeys are grabbed with XGrabKey. In a Wayland
// session: the input devices this account may read (/dev/input), keys read
// through the session's layout; there the hotkeys are recognised but not
// grabbed, and no motion is reported (the pointer comes from the screen
// stream).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/src/error.h"

namespace palvoro::platform::input {

struct RawEvent {
  enum class Kind : std::uint8_t { Motion, ButtonDown, ButtonUp, Wheel, KeyDown, KeyUp };
  Kind kind = Kind::Motion;
  std::int32_t x = 0;  // pointer position on the desktop, physical pixels
  std::int32_t y = 0;
  std::uint8_t button = 0;    // 0 left, 1 right, 2 other
  std::int16_t wheel = 0;     // wheel delta, 120 a notch, positive away from the user / to the right
  bool horizontal = false;
  std::uint16_t vk = 0;       // virtual key code
  bool extended = false;
  bool caps_lock_on = false;  // after the event
  std::uint32_t time_ms = 0;
  // The text the key types with Shift, AltGr and Caps Lock as they are (Ctrl
  // and Alt not applied); nothing for a key that types none.
  std::optional<std::string> text;
};

class InputMonitor {
 public:
  virtual ~InputMonitor() = default;

  // Connects and selects the raw events; grabs Ctrl+Alt+Shift with each of
  // `hotkey_letters` ("RNPSM") when given. Fails with the reason.
  static Result<std::unique_ptr<InputMonitor>> open(std::string_view hotkey_letters);

  // Delivers events until `stop` is called (from any thread).
  // `handler` may be empty: the events are then dropped.
  virtual void run(const std::function<void(const RawEvent&)>& handler) = 0;
  virtual void stop() = 0;
  // Returns once every event the desktop had sent before the call has gone
  // to the handler (true), or when `run` is not delivering or `limit` passed
  // first (false). For the end of a take: the last clicks made before it may
  // still wait, unread, behind a busy reader.
  virtual bool catch_up(std::chrono::milliseconds limit) = 0;
  // Virtual keys held when the monitor opened.
  virtual std::array<bool, 256> keys_down() = 0;
};

// The pointer on the desktop in physical pixels, and its buttons (left,
// right, middle); nothing when it cannot be read.
struct PointerState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::array<bool, 3> buttons{};
};
std::optional<PointerState> pointer_state();

// The pointer's latest position learnt from elsewhere (in a Wayland session,
// the screen stream's pointer), in physical pixels. Button and wheel events
// of the input devices are stamped with it, and `pointer_state` gives it
// there (with no buttons held).
void note_pointer_position(std::int32_t x, std::int32_t y);

// Whether clicks and keys can be read here: always in an X11 session; in a
// Wayland session only from the input devices, which this account may read
// (Readable), may not (NotAllowed: nodes are there but refuse it), or which
// are not there at all (NoDevices).
enum class DeviceAccess : std::uint8_t { NotNeeded, Readable, NotAllowed, NoDevices };
DeviceAccess device_access();

}  // namespace palvoro::platform::input
