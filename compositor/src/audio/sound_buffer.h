#pragma once
// Large sound buffers. A soundtrack of a few minutes is hundreds of
// megabytes; asking the system for it in large pages where it allows them
// makes filling it many times cheaper than in ordinary pages.

#include <cstddef>
#include <span>
#include <vector>

namespace palvoro::audio {

// `length` zeros.
std::vector<float> sound_buffer(std::size_t length);

}  // namespace palvoro::audio
