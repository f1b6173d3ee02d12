#pragma once
// The textures of callout cards, their lines and marks and the click label,
// kept across frames by a 64-bit content key so that a moving card reuses
// its texture; entries unused for a while are dropped once the cache grows.
// The overlays name a frame's sprites by these keys (overlays/sprites.h).

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "gpu/src/gpu.h"

namespace palvoro::overlays {

struct CachedTexture {
  gpu::GpuTexture texture;
  // For cards: the image's origin x, y and its box's width, height; for the
  // click label: left and top margins, body width and height.
  float info[4] = {0, 0, 0, 0};
  std::uint64_t last_used = 0;
};

class CardCache {
 public:
  // Starts a frame: the counter moves on.
  std::uint64_t begin_frame() { return ++frame_; }
  std::uint64_t frame() const { return frame_; }

  // The entry under `key`, marked used this frame; none when absent.
  const CachedTexture* use(std::uint64_t key);
  // Stores an entry used this frame (replacing one under the same key).
  const CachedTexture& insert(std::uint64_t key, gpu::GpuTexture texture, const float info[4]);
  // Whether an image of w × h fits a device whose largest side is `limit`:
  // empty or oversized images are neither uploaded nor drawn.
  static bool fits(std::uint32_t w, std::uint32_t h, std::uint32_t limit) {
    return w > 0 && h > 0 && w <= limit && h <= limit;
  }

  // Upkeep after the frame's cards: above 48 entries, drop those unused for
  // more than 89 frames; if still above 96, drop those not used in this
  // frame or the one before.
  void prune();

  const CachedTexture* find(std::uint64_t key) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::unordered_map<std::uint64_t, CachedTexture> entries_;
  std::uint64_t frame_ = 0;
};

}  // namespace palvoro::overlays
