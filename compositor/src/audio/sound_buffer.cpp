#include "compositor/src/audio/sound_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace palvoro::audio {
namespace {

constexpr std::size_t kLarge = std::size_t{4} << 20;  // below this, ordinary pages do
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// Reserves room for `length` floats and asks for large pages over it before
// anything is written there.
void reserve_large(std::vector<float>& v, std::size_t length) {
  v.reserve(length);
  const std::size_t bytes = length * sizeof(float);
  if (bytes < kLarge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  // A refusal only costs speed.
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

std::vector<float> sound_buffer(std::size_t length) {
  std::vector<float> v;
  reserve_large(v, length);
  v.resize(length, 0.0f);
  return v;
}

}  // namespace palvoro::audio
