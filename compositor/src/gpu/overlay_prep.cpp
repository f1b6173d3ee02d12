#include "compositor/src/overlays/frame_prep.h"

namespace palvoro::overlays {

OverlayPrep prepare_overlays(const gpu::Device& device, CardCache& cache, text::FontSystem& fonts,
                             const Scene& scene, double t, const CalloutFrameInput& in) {
  OverlayPrep out;
  cache.begin_frame();
  if (scene.callouts && !scene.callouts->callouts.empty()) {
    CalloutFrame frame = callout_frame(scene, t, fonts, in);
    out.sprites = callout_sprites(device, cache, fonts, frame, in.out_w, in.out_h);
    out.extra_masks = std::move(frame.extra_masks);
  } else {
    cache.prune();
  }
  if (auto label = click_label::prepare(device, cache, fonts, scene, t, in)) out.sprites.push_back(*label);
  const magnifier::ShownFrame shown{{in.out_w, in.out_h}, in.shown.center, in.shown.size};
  if (const auto lens = magnifier::lens_at(scene, shown, t))
    out.lens = magnifier::lens_uniforms(*lens, scene.style.overlays.magnifier, {in.out_w, in.out_h});
  return out;
}

}  // namespace palvoro::overlays
