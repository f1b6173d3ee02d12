// The compositor's warm-up: the caption, card and keycap renderers and the
// built-in pointer shapes got ready on "warm-up" threads before the first
// frame needs them.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/slide_prep.h"

namespace palvoro::compositor {

void Compositor::warm_up(const Scene& scene) {
  const CaptionStyle& cs = scene.style.captions;
  if (cs.enabled && !scene.captions.empty() && caption_.renderer_slot().empty()) {
    const std::uint32_t W = std::max(scene.style.width, 1u), H = std::max(scene.style.height, 1u);
    // The fonts are loaded and the first caption laid out once, at the
    // output's scale, as the first caption frame will draw it.
    auto lay_out = [first = scene.captions.front(), cs, W, H] { return captions::warm_up(first, cs, W, H); };
    if (caption_.renderer_slot().start(std::move(lay_out))) ++warm_up_threads_;
  }
  // The built-in shapes of each theme the pointer takes, drawn on the
  // processor with their mip chains, so that the first frame showing one (a
  // click's pointing hand, a themed span) only uploads them.
  if (pointer_.shapes_slot().empty()) {
    std::vector<CursorTheme> themes{scene.style.cursor.theme};
    for (const StyleSpan& s : scene.pointer.style_spans) themes.push_back(s.theme);
    std::sort(themes.begin(), themes.end());
    themes.erase(std::unique(themes.begin(), themes.end()), themes.end());
    std::erase_if(themes, [&](CursorTheme t) { return pointer_.sprites().has_shapes(t); });
    if (!themes.empty() && !scene.pointer.samples.empty()) {
      auto draw = [themes = std::move(themes)] {
        std::vector<ThemeShapes> out;
        for (CursorTheme t : themes) out.push_back(draw_theme_shapes(t));
        return out;
      };
      if (pointer_.shapes_slot().start(std::move(draw))) ++warm_up_threads_;
    }
  }
  warm_up_slides(scene);
}

void Compositor::warm_up_slides(const Scene& scene) {
  if (scene.callouts && !scene.callouts->slides.empty()) {
    // Each picture file once, in the order the slides name them.
    std::vector<cards::WarmPicture> pictures;
    std::set<std::filesystem::path> seen;
    for (scene::PictureRef& p : scene::card_pictures(scene)) {
      if (seen.insert(p.path).second) pictures.push_back({std::move(p.path), true});
    }
    warm_up_cards(std::move(pictures));
  }
  const ShortcutStyle& ss = scene.style.overlays.shortcuts;
  if (ss.enabled && !scene.key_presses.empty()) {
    // The size the keys-on-screen plate is drawn at.
    const double want = std::round(ss.size * double(std::max(scene.style.height, 1u)));
    warm_up_keycaps(float(std::max(std::isfinite(want) ? std::min(want, 4096.0) : 8.0, 8.0)), ss.theme);
  }
}

void Compositor::warm_up_cards(std::vector<cards::WarmPicture> pictures, std::vector<std::filesystem::path> more) {
  if (!card_context_.empty()) return;
  auto load = [pictures = std::move(pictures), more = std::move(more)] { return cards::warm_up(pictures, more); };
  if (card_context_.start(std::move(load))) ++warm_up_threads_;
}

void Compositor::warm_up_keycaps(float size, KeycapTheme theme) {
  if (!overlay_fonts_.empty()) return;
  auto lay_out = [size = std::max(size, 8.0f), theme] { return keycaps::warm_up(size, theme); };
  if (overlay_fonts_.start(std::move(lay_out))) ++warm_up_threads_;
}

}  // namespace palvoro::compositor
