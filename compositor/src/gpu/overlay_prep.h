#pragma once
// The GPU half of the overlays of one output frame: the images of callout
// cards, their lines and marks and the click label rasterised and uploaded
// into the card cache when it lacks them, and the frame's sprites, extra
// masks and lens. The overlays folder says what shows; this draws it.
//
// The compositor's frame draw calls `prepare_overlays` once per frame before
// its main pass, then
//   1. builds the frame's mask list with frame_masks(scene, t, extra_masks)
//      and runs OverlayRenderer::content_layers with it (masked screen);
//   2. draws the main pass (into a lens scratch texture when `lens` is set,
//      then LensPass over the target);
//   3. draws `sprites` in order with SpritePass, each with the cached texture
//      cache.find(item.key) and its blend;
//   4. draws the keyboard-shortcut sprite last.

#include <optional>
#include <vector>

#include "compositor/src/gpu/card_cache.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/overlays/click_label.h"
#include "compositor/src/overlays/magnifier.h"

namespace palvoro::overlays {

struct OverlayPrep {
  std::vector<SpriteItem> sprites;         // drawing order; textures in the card cache
  std::vector<MaskFrameItem> extra_masks;  // for frame_masks(scene, t, extra)
  std::optional<magnifier::LensUniforms> lens;
};

// Starts a cache frame, prepares the callouts, prunes the cache, adds the
// click label and works out the lens.
OverlayPrep prepare_overlays(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                             const Scene& scene, double t, const CalloutFrameInput& in);

// Rasterises and uploads the images the cache lacks (an empty or oversized
// image gives no sprite), prunes the cache and returns the frame's sprites in
// drawing order. Call `cache.begin_frame()` first.
std::vector<SpriteItem> callout_sprites(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                                        const CalloutFrame& frame, float out_w, float out_h);

namespace click_label {
// Draws and uploads the chip when the cache lacks it; the frame's sprite or
// none.
std::optional<SpriteItem> prepare(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                                  const Scene& scene, double t, const CalloutFrameInput& in);
}  // namespace click_label

}  // namespace palvoro::overlays
