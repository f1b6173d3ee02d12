#include "editor/src/inspector/gallery.h"

#include <cstdio>

#include "compositor/src/export/render_context.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/wallpapers.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro::gallery {

namespace {

constexpr const char* kDrawn[21] = {"stage",  "dusk",     "aurora",   "lagoon",    "ember",  "sorbet",   "midnight",
                                    "meadow", "nebula",   "citrus",   "glacier",   "rosewood", "ocean",  "sandstone",
                                    "orchid", "graphite", "paper",    "mojave",    "borealis", "mint",   "cobalt"};
const std::string kDesktop = std::string("\0desktop", 8);

}  // namespace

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
    if (!pixels) return std::nullopt;
    return RgbaPicture{320, 180, std::move(*pixels)};
  };
}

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
    g.started = true;
    auto [tx, rx] = channel<Thumbnail>();
    g.thumbnails = std::move(rx);
    auto thread = Thread::spawn("wallpaper-thumbnails",
                                [tx = std::move(tx), render = std::move(render), repaint]() mutable {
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
    if (p.width == 0 || p.height == 0 || p.pixels.size() < p.byte_size()) continue;
    const ui_kit::Id id = ui_kit::make_id("wallpaper-" + t->key, 0);
    const std::uint64_t key = ++g.count;
    (void)ui_kit::cached_texture(host, id, key, int(p.width), int(p.height), ui_kit::Filter::Linear, ui_kit::Wrap::Clamp,
                                 [&](int x, int y) {
                                   const std::uint8_t* px = &p.pixels[(std::size_t(y) * p.width + std::size_t(x)) * 4];
                                   const auto pre = [a = px[3]](std::uint8_t c) { return std::uint8_t((c * a + 127) / 255); };
                                   return ui_kit::Color{pre(px[0]), pre(px[1]), pre(px[2]), px[3]};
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
