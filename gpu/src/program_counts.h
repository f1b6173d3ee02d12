#pragma once
// How many programs one device linked itself: those it compiled, not those
// it loaded from the binary another device's link (or an earlier run) left;
// in how many states (CommandEncoder::draws_new_states) it has drawn; and
// how many textures were made on it; how many of its submissions were
// left at a program not made yet.

#include <cstdint>

#include "gpu/src/gpu.h"

namespace palvoro::gpu {

std::uint64_t programs_linked_by(const Device& device);
std::uint64_t draw_states_drawn(const Device& device);
std::uint64_t textures_made_by(const Device& device);
// Submissions on the device that stopped at a draw whose program was not
// made yet, under `NoLinksHere`.
std::uint64_t submits_left_unlinked(const Device& device);

}  // namespace palvoro::gpu
