#pragma once
// How many programs one device linked itself: those it compiled, not those
// it loaded from the binary another device's link (or an earlier run) left.

#include <cstdint>

#include "gpu/src/gpu.h"

namespace palvoro::gpu {

std::uint64_t programs_linked_by(const Device& device);

}  // namespace palvoro::gpu
