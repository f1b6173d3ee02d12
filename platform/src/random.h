#pragma once
// Random bytes from the operating system's generator, for tokens and keys.

#include <cstdint>
#include <span>

#include "base/src/error.h"

namespace palvoro::platform {

// Fills the whole buffer with cryptographically secure random bytes.
Status random_bytes(std::span<std::uint8_t> out);

}  // namespace palvoro::platform
