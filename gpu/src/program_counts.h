#pragma once
// How many programs one device linked itself: those it compiled, not those
// it loaded from the binary another device's link (or an earlier run) left;
// in how many states (CommandEncoder::draws_new_states) it has drawn; and
// how many textures were made on it.

#include <cstdint>

#include "gpu/src/gpu.h"

namespace palvoro::gpu {

std::uint64_t programs_linked_by(const Device& device);
std::uint64_t draw_states_drawn(const Device& device);
std::uint64_t textures_made_by(const Device& device);

}  // namespace palvoro::gpu
