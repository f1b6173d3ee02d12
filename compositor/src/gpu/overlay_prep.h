#pragma once
// The GPU half of the overlays of one output frame: the images of callout
// cards, their lines and marks and the click label rasterised and uploaded
// into the card cache when it lacks them, and the frame's sprites. The
// frame's description says what shows; this draws it. The compositor's
// frame draw, after `CardCache::begin_frame`, asks for the callouts'
// sprites, then the click label's; draws the main pass (through the lens
// when the frame has one), the sprites in order, each with the cached
// texture cache.find(item.key) and its blend, and the keyboard-shortcut
// plate last.

#include <optional>
#include <vector>

#include "compositor/src/gpu/card_cache.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/overlays/click_label.h"
#include "compositor/src/overlays/magnifier.h"

namespace palvoro::overlays {

// Rasterises and uploads the images the cache lacks (an empty or oversized
// image gives no sprite), prunes the cache and returns the frame's sprites in
// drawing order. Call `cache.begin_frame()` first.
std::vector<SpriteItem> callout_sprites(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                                        const CalloutFrame& frame, float out_w, float out_h);

namespace click_label {
// Draws and uploads the chip of `view` when the cache lacks it; the frame's
// sprite or none.
std::optional<SpriteItem> prepare(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                                  const ClickLabelView& view, const CalloutFrameInput& in);
}  // namespace click_label

}  // namespace palvoro::overlays
