// Ids of a widget's own memories (its animations, a value it keeps while a
// popup is open) made from the widget's id by a cheap mix, so a widget drawn
// every frame hashes no text for them.
#pragma once

#include <cstdint>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

// `salt` tells one widget's memories apart (four letters read as a number
// make a readable one).
inline Id salted_id(Id id, std::uint32_t salt) {
  const std::uint64_t x = (std::uint64_t(id) << 32 | salt) * 0x9E3779B97F4A7C15ull;
  return Id(x >> 32 ^ x);
}

// The salt of a widget's hover animation ("hovr").
inline constexpr std::uint32_t kHoverSalt = 0x686f7672;

}  // namespace palvoro::ui_kit
