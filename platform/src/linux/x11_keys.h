#pragma once
// The virtual key of an X key symbol, shared by the desktop input monitor and
// the panel windows.

#include <cstdint>

#include <xkbcommon/xkbcommon.h>

namespace palvoro::platform::input {

struct VkMapping {
  std::uint16_t vk = 0;
  bool extended = false;
};

// The virtual key of a key's first-level symbol; 0xFF for a key with no
// virtual key of its own.
VkMapping vk_for_keysym(xkb_keysym_t s);

}  // namespace palvoro::platform::input
