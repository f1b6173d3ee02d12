/*
 * Makes the pictures for wallpaper tiles on a worker thread and turns them into small textures for
 * drawing. The first `poll_thumbnails` call starts the thread, which sends finished pictures
 * through a channel; that call and later ones drain it, shrink each picture and record its texture
 * id by key. `texture` only looks up what has been recorded, so a tile has no picture until a poll
 * has taken it in. The gallery's state is touched by the polling side alone, never by the worker.
 */
#include "editor/src/inspector/gallery.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "compositor/src/export/render_context.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/wallpapers.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro::gallery {

namespace {

// The array size must match the list: a missing name would leave a null pointer, which the loop
// below would turn into a string.
constexpr const char* kDrawn[21] = {"stage",  "dusk",     "aurora",   "lagoon",    "ember",  "sorbet",   "midnight",
                                    "meadow", "nebula",   "citrus",   "glacier",   "rosewood", "ocean",  "sandstone",
                                    "orchid", "graphite", "paper",    "mojave",    "borealis", "mint",   "cobalt"};
// The explicit length keeps the leading zero byte: 1 + 7 letters = 8. Without it the string would
// end at that byte and be empty.
const std::string kDesktop = std::string("\0desktop", 8);
// The width of a tile's picture in texels.
constexpr std::uint32_t kTextureWidth = 24;

}  // namespace

// Returns an empty renderer when no device can be had, so callers must test it before calling. The
// closure shares ownership of the compositor, which therefore lives as long as the renderer does.
RenderBackground gpu_renderer() {
  auto made = exporting::compositor_with_own_device(320, 180);
  if (!made) {
    std::fprintf(stderr, "editor: wallpaper thumbnails: %s\n", made.error().to_string().c_str());
    return {};
  }
  auto shared = std::make_shared<compositor::Compositor>(std::move(*made));
  return [shared](const std::string& name) -> std::optional<RgbaPicture> {
    Background b;
    b.choice = Background::Wallpaper{name};
    auto pixels = shared->render_background_preview(b, 320, 180);
    if (!pixels) {
      std::fprintf(stderr, "editor: wallpaper thumbnail %s: %s\n", name.c_str(), pixels.error().to_string().c_str());
      return std::nullopt;
    }
    return RgbaPicture{320, 180, std::move(*pixels)};
  };
}

// A picture that cannot be made is skipped, but a refused send ends the whole run. Library
// pictures share one repaint after the last of them; drawn ones ask for a repaint each.
void render_thumbnails(Sender<Thumbnail> out, const RenderBackground& render, const std::function<void()>& repaint) {
  const auto ask = [&] {
    if (repaint) repaint();
  };
  for (const auto& entry : library::entries()) {
    auto picture = library::decode_thumbnail(entry);
    if (!picture) continue;
    if (!out.send({std::string(entry.id), std::move(*picture)})) return;
  }
  ask();
  if (!render) return;
  for (const char* name : kDrawn) {
    auto picture = render(name);
    if (!picture) continue;
    if (!out.send({name, std::move(*picture)})) return;
    ask();
  }
  if (auto desktop = desktop_picture::load()) {
    if (out.send({kDesktop, std::move(*desktop)})) ask();
  }
}

void poll_thumbnails(WallpaperGallery& g, ui_kit::Host& host, const std::function<void()>& repaint,
                     RenderBackground render) {
  if (!g.started) {
    // Set before the spawn, so a failed start is not tried again every frame.
    g.started = true;
    auto [tx, rx] = channel<Thumbnail>();
    g.thumbnails = std::move(rx);
    auto thread = Thread::spawn("wallpaper-thumbnails",
                                [tx = std::move(tx), render = std::move(render), repaint]() mutable {
                                  // The fallback renderer is created inside the thread, which
                                  // keeps device setup off the caller's.
                                  render_thumbnails(std::move(tx), render ? render : gpu_renderer(), repaint);
                                });
    if (!thread) {
      g.thumbnails.reset();
      return;
    }
    g.thread = std::move(*thread);
  }
  if (!g.thumbnails) return;
  while (auto t = g.thumbnails->try_receive()) {
    const RgbaPicture& p = t->picture;
    // Guards the division by width and the pixel indexing below against empty or short pictures.
    if (p.width == 0 || p.height == 0 || p.pixels.size() < p.byte_size()) continue;
    const ui_kit::Id id = ui_kit::make_id("wallpaper-" + t->key, 0);
    ++g.count;
    // Every picture received is new: its texture is made again even where
    // an earlier gallery left one under the same name.
    static std::atomic<std::uint64_t> received{0};
    const std::uint64_t key = ++received;
    // The kit paints textures as meshes of their texels: a tile gets a small
    // picture, each texel the mean of the pixels it covers.
    const int tw = int(std::min<std::uint32_t>(kTextureWidth, p.width));
    // Keeps the proportions: 320 by 180 gives 24 wide and 13.5, rounded to 14, high. Very wide
    // pictures still get one row.
    const int th = std::max(1, int(std::lround(double(tw) * p.height / p.width)));
    (void)ui_kit::cached_texture(host, id, key, tw, th, ui_kit::Filter::Linear, ui_kit::Wrap::Clamp, [&](int x, int y) {
      // Neighbouring texels share their integer bounds, so no pixel is missed or counted twice: at
      // width 320, texel 0 covers 0 to 12 and texel 1 covers 13 to 25.
      const std::uint32_t x0 = std::uint32_t(x) * p.width / std::uint32_t(tw), x1 = std::max(x0 + 1, std::uint32_t(x + 1) * p.width / std::uint32_t(tw));
      const std::uint32_t y0 = std::uint32_t(y) * p.height / std::uint32_t(th), y1 = std::max(y0 + 1, std::uint32_t(y + 1) * p.height / std::uint32_t(th));
      double sum[4] = {0, 0, 0, 0};
      for (std::uint32_t yy = y0; yy < y1 && yy < p.height; ++yy)
        for (std::uint32_t xx = x0; xx < x1 && xx < p.width; ++xx) {
          const std::uint8_t* px = &p.pixels[(std::size_t(yy) * p.width + xx) * 4];
          const double a = px[3] / 255.0;
          // Colour is weighted by alpha and later divided by the pixel count, so the result is
          // premultiplied: an opaque 200 and a clear pixel average to 100 with alpha 128.
          for (int c = 0; c < 3; ++c) sum[c] += px[c] * a;
          sum[3] += px[3];
        }
      const double n = double(std::max<std::uint32_t>(1, (std::min(y1, p.height) - y0) * (std::min(x1, p.width) - x0)));
      const auto b = [&](double v) { return std::uint8_t(std::clamp(std::lround(v / n), 0L, 255L)); };
      return ui_kit::Color{b(sum[0]), b(sum[1]), b(sum[2]), b(sum[3])};
    });
    g.textures[t->key] = id;
  }
}

std::optional<ui_kit::Id> texture(const WallpaperGallery& g, std::string_view key) {
  const auto it = g.textures.find(key);
  if (it == g.textures.end()) return std::nullopt;
  return it->second;
}

}  // namespace palvoro::gallery
