#include "compositor/src/gpu/overlay_prep.h"

#include <algorithm>
#include <cstdint>

#include "base/src/log.h"
#include "compositor/src/cards/callout_card.h"
#include "compositor/src/cards/label_chip.h"
#include "compositor/src/gpu/sprite_pass.h"

namespace palvoro::overlays {

std::vector<SpriteItem> callout_sprites(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                                        const CalloutFrame& frame, float out_w, float out_h) {
  std::vector<SpriteItem> out;
  const std::uint32_t limit = device.max_texture_side();
  for (const CalloutSprite& s : frame.sprites) {
    const CachedTexture* entry = cache.use(s.key);
    if (!entry) {
      const CardImage img = raster::render_card(fonts, s.card);
      if (!CardCache::fits(std::uint32_t(std::min<std::uint64_t>(img.width, UINT32_MAX)),
                           std::uint32_t(std::min<std::uint64_t>(img.height, UINT32_MAX)), limit))
        continue;
      auto tex = upload_rgba_texture(device, "callout", img.pixels, std::uint32_t(img.width), std::uint32_t(img.height));
      if (!tex) {
        log::line("overlays", "callout card upload failed: " + tex.error().message());
        continue;
      }
      const float info[4] = {img.origin.x, img.origin.y, img.box.w, img.box.h};
      entry = &cache.insert(s.key, std::move(*tex), info);
    }
    SpriteItem item;
    item.key = s.key;
    item.blend = s.blend;
    item.uniforms = card_sprite(s.place, entry->info[0], entry->info[1], float(entry->texture.width),
                                float(entry->texture.height), out_w, out_h);
    out.push_back(item);
  }
  cache.prune();
  return out;
}

namespace click_label {

std::optional<SpriteItem> prepare(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                                  const ClickLabelView& view, const CalloutFrameInput& in) {
  const std::uint64_t k = key(view);
  const CachedTexture* entry = cache.use(k);
  if (!entry) {
    const CardImage img = cards::render_label_chip(
        fonts, view.kind, view.element.empty() ? std::nullopt : std::optional<std::string_view>(view.element), view.drawn,
        view.colours);
    if (!CardCache::fits(std::uint32_t(std::min<std::uint64_t>(img.width, UINT32_MAX)),
                         std::uint32_t(std::min<std::uint64_t>(img.height, UINT32_MAX)), device.max_texture_side()))
      return std::nullopt;
    auto tex = upload_rgba_texture(device, "click label", img.pixels, std::uint32_t(img.width),
                                   std::uint32_t(img.height));
    if (!tex) {
      log::line("overlays", "click label upload failed: " + tex.error().message());
      return std::nullopt;
    }
    const float info[4] = {img.box.x, img.box.y, img.box.w, img.box.h};
    entry = &cache.insert(k, std::move(*tex), info);
  }
  SpriteItem item;
  item.key = k;
  item.uniforms = sprite(view, float(entry->texture.width), float(entry->texture.height), entry->info, in);
  return item;
}

}  // namespace click_label

}  // namespace palvoro::overlays
