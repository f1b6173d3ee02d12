#include "compositor/src/overlays/card_cache.h"

#include <algorithm>
#include <iterator>

namespace palvoro::overlays {

SpriteUniforms card_sprite(const CardPlacementPx& p, float dx, float dy, float w, float h, float out_w, float out_h) {
  SpriteUniforms u{};
  u.rect[0] = p.ox + p.scale * (p.px - dx - p.ox);
  u.rect[1] = p.oy + p.scale * (p.py - dy - p.oy);
  u.rect[2] = p.scale * w;
  u.rect[3] = p.scale * h;
  u.output_size[0] = out_w;
  u.output_size[1] = out_h;
  u.opacity = std::clamp(p.opacity, 0.0f, 1.0f);
  if (!(u.opacity == u.opacity)) u.opacity = 0;
  return u;
}

const CachedTexture* CardCache::use(std::uint64_t key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  it->second.last_used = frame_;
  return &it->second;
}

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
  std::erase_if(entries_, [&](const auto& kv) { return frame_ - kv.second.last_used > 89; });
  if (entries_.size() <= 96) return;
  std::erase_if(entries_, [&](const auto& kv) { return frame_ - kv.second.last_used > 1; });
}

}  // namespace palvoro::overlays
