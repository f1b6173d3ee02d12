#include "compositor/src/gpu/overlay_layers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compositor/src/gpu/sprite_pass.h"
#include "compositor/src/text/fonts.h"

namespace palvoro::compositor {

void OverlayLayer::set(std::vector<overlays::SpriteItem> sprites, std::optional<magnifier::LensUniforms> lens) {
  auto same_item = [](const overlays::SpriteItem& a, const overlays::SpriteItem& b) {
    return a.key == b.key && a.blend == b.blend && std::memcmp(&a.uniforms, &b.uniforms, sizeof a.uniforms) == 0;
  };
  const bool same_lens = lens.has_value() == lens_.has_value() &&
                         (!lens || std::memcmp(&*lens, &*lens_, sizeof *lens) == 0);
  if (same_lens && std::equal(sprites.begin(), sprites.end(), sprites_.begin(), sprites_.end(), same_item)) return;
  sprites_ = std::move(sprites);
  lens_ = lens;
  ++stamp_;
}

Status ShortcutLayer::update(const gpu::Device& device, WarmUpSlot<OverlayTextRenderer>& fonts, const Scene& scene,
                             const FrameDescription& d) {
  std::optional<OutputSprite> shown;
  if (d.shortcut) {
    const ShortcutPlate& plate = *d.shortcut;
    Key key{plate.content, plate.theme, plate.size};
    if (key_ != key) {
      key_.reset();
      texture_ = {};
      OverlayTextRenderer& renderer = fonts.take(overlay_fonts::create);
      const double limit = std::max(device.max_texture_side(), 1u);
      float size = key.size;
      KeycapImage image = keycaps::render(renderer, key.content, key.theme, size);
      for (int i = 0; i < 4 && std::max(image.width, image.height) > limit; ++i) {
        size = float(std::max(std::floor(size * limit / std::max(image.width, image.height) * 0.97), 1.0));
        image = keycaps::render(renderer, key.content, key.theme, size);
      }
      if (std::max(image.width, image.height) <= limit && image.width > 0 && image.height > 0) {
        PV_TRY_ASSIGN(texture_, overlays::upload_rgba_texture(device, "shortcut sprite", image.pixels, image.width,
                                                              image.height));
        image.pixels.clear();
        image_ = std::move(image);
        key_ = std::move(key);
      }
    }
    if (key_ && texture_.view) {
      OutputSprite sprite;
      sprite.texture = texture_.view;
      sprite.place = overlays::shortcut_sprite(scene.style, !scene.captions.empty(), image_, d.width, d.height,
                                               plate.scale, plate.offset, plate.opacity);
      shown = std::move(sprite);
    }
  }
  const bool same = shown.has_value() == shown_.has_value() &&
                    (!shown || (shown->texture.impl() == shown_->texture.impl() &&
                                std::memcmp(&shown->place, &shown_->place, sizeof shown->place) == 0));
  if (!same) {
    shown_ = std::move(shown);
    ++stamp_;
  }
  return ok();
}

}  // namespace palvoro::compositor
