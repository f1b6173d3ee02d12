#pragma once
// The background gallery's thumbnails: made once per open project by the
// "wallpaper-thumbnails" job and reported one by one, so each tile shows its
// picture as soon as it is ready; the window thread turns them into the
// window's pictures.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/window_jobs.h"
#include "compositor/src/pictures/picture.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::gallery {

struct Thumbnail {
  std::string key;  // a wallpaper's name, or the desktop's key
  RgbaPicture picture;
};

// Makes a thumbnail of a drawn background (none when it cannot).
using RenderBackground = std::function<std::optional<RgbaPicture>(const std::string& name)>;

struct WallpaperGallery {
  WallpaperGallery() = default;
  WallpaperGallery(const WallpaperGallery&) = delete;
  WallpaperGallery& operator=(const WallpaperGallery&) = delete;
  ~WallpaperGallery() { stop(); }
  // Tells the making to end after the picture it is making, without
  // waiting for it; what it has not made is not made.
  void stop();

  bool started = false;
  std::map<std::string, ui_kit::Id, std::less<>> pictures;  // by key
  std::size_t count = 0;
  // The thumbnails reported and not turned into pictures yet.
  std::vector<Thumbnail> arrived;
  // The set of the "wallpaper-thumbnails" job and its handle, while the
  // gallery makes its pictures; its thread is joined behind the window as it
  // ends.
  std::unique_ptr<WindowJobs> jobs;
  WindowJob making;
};

// Hands one thumbnail on; false once nobody takes them any more.
using SendThumbnail = std::function<bool(Thumbnail)>;
// The making's body: the library's pictures, then the 21 drawn backgrounds
// through `render` (skipped when it is empty), then the desktop picture,
// each shrunk to a tile's texture (and copied into `keep` when given).
// False when the receiving side went away before the end.
bool render_thumbnails(const SendThumbnail& send, const RenderBackground& render,
                       std::vector<Thumbnail>* keep = nullptr);
// The drawn backgrounds on a renderer of the thread's own; empty when no
// renderer can be made.
RenderBackground gpu_renderer();

// Starts the job on first use and turns what has arrived into pictures;
// `repaint` asks for the frame that takes in a thumbnail made.
void poll_thumbnails(WallpaperGallery& gallery, ui_kit::Host& host, const std::function<void()>& repaint,
                     RenderBackground render = {});
// The picture of a key, none until its thumbnail arrived.
std::optional<ui_kit::Id> picture(const WallpaperGallery& gallery, std::string_view key);

}  // namespace palvoro::gallery
