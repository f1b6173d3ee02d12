/*
 * Keeps card textures by content key and stamps each use with the frame counter, which `prune`
 * measures age against.
 */
#include "compositor/src/gpu/card_cache.h"

#include <algorithm>
#include <iterator>

namespace palvoro::overlays {

const CachedTexture* CardCache::use(std::uint64_t key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  it->second.last_used = frame_;
  return &it->second;
}

// The reference points into the map, so it holds only until `prune` erases the entry. `info` must
// supply four floats.
const CachedTexture& CardCache::insert(std::uint64_t key, gpu::GpuTexture texture, const float info[4]) {
  CachedTexture& e = entries_[key];
  e.texture = std::move(texture);
  std::copy(info, info + 4, e.info);
  e.last_used = frame_;
  return e;
}

const CachedTexture* CardCache::find(std::uint64_t key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void CardCache::prune() {
  if (entries_.size() <= 48) return;
  // At frame 100, an entry last used at frame 10 goes and one from 11 stays.
  std::erase_if(entries_, [&](const auto& kv) { return frame_ - kv.second.last_used > 89; });
  if (entries_.size() <= 96) return;
  std::erase_if(entries_, [&](const auto& kv) { return frame_ - kv.second.last_used > 1; });
}

}  // namespace palvoro::overlays
