#pragma once
// Everything the overlays add to one output frame besides the masks of the
// scene: the output-space sprites (callout cards, their lines and marks, the
// click label) and the extra masks (frosted backdrops under glass cards)
// that the content layers blur, and the magnifier lens.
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

}  // namespace palvoro::overlays
