#include "editor/src/sidebar/gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "base/src/heap.h"
#include <mutex>
#include <vector>

#include "compositor/src/export/render_context.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/wallpapers.h"
#include "ui-kit/src/host/picture.h"
#include "base/src/log.h"

namespace palvoro::gallery {

namespace {

constexpr const char* kDrawn[21] = {"stage",  "dusk",     "aurora",   "lagoon",    "ember",  "sorbet",   "midnight",
                                    "meadow", "nebula",   "citrus",   "glacier",   "rosewood", "ocean",  "sandstone",
                                    "orchid", "graphite", "paper",    "mojave",    "borealis", "mint",   "cobalt"};
const std::string kDesktop = std::string("\0desktop", 8);
// The width of a tile's picture in texels: about a tile's width on a
// display of twice the usual density.
constexpr std::uint32_t kTextureWidth = 160;

// A tile gets a picture of its own size, each pixel the mean of those it
// covers (straight alpha kept).
RgbaPicture shrink(const RgbaPicture& p) {
  if (p.width <= kTextureWidth || p.height == 0) return p;
  const std::uint32_t tw = kTextureWidth;
  const std::uint32_t th = std::max<std::uint32_t>(1, std::uint32_t(std::lround(double(tw) * p.height / p.width)));
  RgbaPicture out{tw, th, std::vector<std::uint8_t>(std::size_t(tw) * th * 4)};
  for (std::uint32_t y = 0; y < th; ++y)
    for (std::uint32_t x = 0; x < tw; ++x) {
      const std::uint32_t x0 = x * p.width / tw, x1 = std::max(x0 + 1, (x + 1) * p.width / tw);
      const std::uint32_t y0 = y * p.height / th, y1 = std::max(y0 + 1, (y + 1) * p.height / th);
      double sum[4] = {0, 0, 0, 0};
      for (std::uint32_t yy = y0; yy < y1; ++yy)
        for (std::uint32_t xx = x0; xx < x1; ++xx) {
          const std::uint8_t* px = &p.pixels[(std::size_t(yy) * p.width + xx) * 4];
          const double a = px[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += px[c] * a;
          sum[3] += px[3];
        }
      const double n = double((y1 - y0) * (x1 - x0));
      std::uint8_t* o = &out.pixels[(std::size_t(y) * tw + x) * 4];
      const double alpha = sum[3] / n;
      for (int c = 0; c < 3; ++c)
        o[c] = std::uint8_t(std::clamp(std::lround(alpha > 0 ? sum[c] / n * 255.0 / alpha : 0.0), 0L, 255L));
      o[3] = std::uint8_t(std::clamp(std::lround(alpha), 0L, 255L));
    }
  return out;
}

// The thumbnails of the drawn library are the same for every project: the
// first gallery of the process makes them, later ones take them from here.
struct MadeThumbnails {
  std::mutex lock;
  bool complete = false;
  std::vector<Thumbnail> list;
};
MadeThumbnails& made() {
  static MadeThumbnails m;
  return m;
}

}  // namespace

RenderBackground gpu_renderer() {
  // A device for the thumbnails alone: it goes, with its programs, once the
  // renderer does (when the thumbnails are made).
  auto made = exporting::compositor_with_own_device(320, 180);
  if (!made) {
    log::line("editor", "wallpaper thumbnails: " + made.error().to_string());
    return {};
  }
  auto shared = std::make_shared<compositor::Compositor>(std::move(*made));
  return [shared](const std::string& name) -> std::optional<RgbaPicture> {
    Background b;
    b.choice = Background::Wallpaper{name};
    auto pixels = shared->background_layer().render_preview(b, 320, 180);
    if (!pixels) {
      log::line("editor", "wallpaper thumbnail " + name + ": " + pixels.error().to_string());
      return std::nullopt;
    }
    return RgbaPicture{320, 180, std::move(*pixels)};
  };
}

bool render_thumbnails(const SendThumbnail& out, const RenderBackground& render, std::vector<Thumbnail>* keep) {
  const auto send = [&](std::string key, const RgbaPicture& picture) {
    Thumbnail t{std::move(key), shrink(picture)};
    if (keep) keep->push_back(t);
    return out(std::move(t));
  };
  for (const auto& entry : library::entries()) {
    auto picture = library::decode_thumbnail(entry);
    if (!picture) continue;
    if (!send(std::string(entry.id), *picture)) return false;
  }
  if (!render) return true;
  for (const char* name : kDrawn) {
    auto picture = render(name);
    if (!picture) continue;
    if (!send(name, *picture)) return false;
  }
  if (auto desktop = desktop_picture::load()) {
    if (!send(kDesktop, *desktop)) return false;
  }
  return true;
}

namespace {

void add_picture(WallpaperGallery& g, ui_kit::Host& host, const Thumbnail& t) {
  const RgbaPicture& p = t.picture;
  if (p.width == 0 || p.height == 0 || p.pixels.size() < p.byte_size()) return;
  // Every picture received is new: it replaces what an earlier gallery left
  // under the same name, and the window uploads it once.
  const ui_kit::Id id = ui_kit::set_picture(host, "wallpaper-" + t.key, int(p.width), int(p.height),
                                            std::span<const std::uint8_t>(p.pixels.data(), p.byte_size()));
  if (!id) return;
  ++g.count;
  g.pictures[t.key] = id;
}

// Starts the making: each thumbnail is reported to the window as it is made,
// and it ends at its next one once the gallery stops listening (or the quit
// tells it to stop): a picture is one short draw.
void start_making(WallpaperGallery& g, const std::function<void()>& repaint, RenderBackground render) {
  const bool shared = !render;
  g.jobs = std::make_unique<WindowJobs>(repaint);
  g.making = g.jobs->stream<Thumbnail>(
      "wallpaper-thumbnails", AtQuit::Stop,
      [render = std::move(render), shared](const CancelFlag& stop, const Reports<Thumbnail>& reports) mutable {
        if (stop.is_cancelled()) return;
        const SendThumbnail send = [&](Thumbnail t) { return !stop.is_cancelled() && reports.send(std::move(t)); };
        if (!shared) {
          render_thumbnails(send, render);
          return;
        }
        // The made thumbnails are kept for the next gallery as they go out.
        std::vector<Thumbnail> list;
        RenderBackground gpu = gpu_renderer();
        const bool complete = render_thumbnails(send, gpu, &list) && gpu;
        // The drawing device is let go of here, on the thread that drew with
        // it, and the pages it held are given back: the editor's trim at rest
        // may have come before.
        gpu = nullptr;
        heap::give_back_here();
        if (!complete) return;
        MadeThumbnails& m = made();
        std::lock_guard lock(m.lock);
        m.list = std::move(list);
        m.complete = true;
      },
      [&g](Thumbnail t) { g.arrived.push_back(std::move(t)); }, [] {});
  if (!g.making) g.jobs.reset();
}

}  // namespace

void poll_thumbnails(WallpaperGallery& g, ui_kit::Host& host, const std::function<void()>& repaint,
                     RenderBackground render) {
  if (!g.started) {
    g.started = true;
    if (!render) {
      MadeThumbnails& m = made();
      std::lock_guard lock(m.lock);
      if (m.complete) {
        for (const Thumbnail& t : m.list) add_picture(g, host, t);
        return;
      }
    }
    start_making(g, repaint, std::move(render));
  }
  if (!g.jobs) return;
  g.jobs->answer_ready();
  for (const Thumbnail& t : g.arrived) add_picture(g, host, t);
  g.arrived.clear();
}

void WallpaperGallery::stop() {
  // The making ends at its next picture, which finds no one listening; it
  // owns what it draws with, and ends behind the window.
  making.drop();
  jobs.reset();
  arrived.clear();
}

std::optional<ui_kit::Id> picture(const WallpaperGallery& g, std::string_view key) {
  const auto it = g.pictures.find(key);
  if (it == g.pictures.end()) return std::nullopt;
  return it->second;
}

}  // namespace palvoro::gallery
