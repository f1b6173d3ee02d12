#pragma once
// Clicks, wheel turns and keys read from the input devices (/dev/input
// event nodes through libevdev), for a Wayland session, where no desktop
// interface tells a program about input meant for other programs. Only the
// devices this account may read are watched: the desktop decides by the
// nodes' permissions (the `input` group). The devices give no positions on
// the desktop; every button and wheel event is stamped with the latest
// pointer position that is known (`note_pointer_position`).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <linux/input.h>

#include "base/src/error.h"
#include "platform/src/input/input_monitor.h"
#include "platform/src/linux/xkb_keyboard.h"

namespace palvoro::platform::input::evdev {

// The folders the devices are found in: /dev/input, and the kernel's
// description of each node under /sys/class/input. PALVORO_INPUT_ROOT, when
// set, names a folder that stands for "/" in both (a machine's devices seen
// from a container, or a test's own).
std::string device_folder();
std::string description_folder();

// The event nodes of `folder` that are keyboards or pointing devices with
// buttons and this account can read, and how many nodes it may not open.
struct Scan {
  std::vector<std::string> readable;
  std::size_t unreadable = 0;
};
// A node the kernel does not answer for as an input device (a pipe, say) is
// still read when its description names keys or buttons: its events are
// read as the kernel writes them, whole `input_event` records.
Scan scan(const std::string& folder = device_folder());

// What one device offers that changes how its events read.
struct DeviceCaps {
  bool hi_res_wheel = false;   // REL_WHEEL_HI_RES comes with REL_WHEEL
  bool hi_res_hwheel = false;  // REL_HWHEEL_HI_RES comes with REL_HWHEEL
};

// Turns one device event into the monitor's event, or nothing for events
// the recorder does not use (motion, touch, sync).
class Translator {
 public:
  explicit Translator(XkbKeyboard& keyboard) : keyboard_(keyboard) {}
  std::optional<RawEvent> translate(const input_event& ev, const DeviceCaps& caps);

 private:
  XkbKeyboard& keyboard_;
};

// Watches the given event nodes, keys read through `keyboard`'s layout, and,
// with a `watch_folder`, the devices whose nodes appear there later. Fails
// when none of the nodes can be opened.
Result<std::unique_ptr<InputMonitor>> open(const std::vector<std::string>& nodes, XkbKeyboard keyboard,
                                           const std::string& watch_folder = {});

}  // namespace palvoro::platform::input::evdev
