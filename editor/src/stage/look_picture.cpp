/*
 * Draws one frame of a project folder to a PNG, then shrinks that PNG into a thumbnail, both
 * inside the folder. The job made by start runs write, which opens the project, sizes and builds
 * the scene, renders and renames, and hands any failure back as a Status for the job to log.
 * Schedule only answers whether a new run is due.
 */
#include "editor/src/stage/look_picture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "base/src/fsutil.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/picture.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/state/editor_state.h"
#include "project/src/document.h"
#include "base/src/log.h"

namespace palvoro::preview_picture {

namespace fs = std::filesystem;

namespace {

// The negated test also catches NaN, and the cap keeps the cast within 32 bits. Clearing the low
// bit rounds down to even, so 451 gives 450.
std::uint32_t even_side(double v) {
  if (!(v >= 3)) return 2;
  const auto s = v >= 4294967295.0 ? 4294967295u : std::uint32_t(v);
  return s & ~1u;
}

Status rename_into_place(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(fmt::format("renaming {} to {}: {}", from.string(), to.string(), ec.message()));
  return ok();
}

}  // namespace

// A height of 0 counts as 1 to avoid dividing by zero. For 1080 × 1920 the aspect is 0.5625,
// giving 450 × 800.
std::pair<std::uint32_t, std::uint32_t> picture_size(std::uint32_t width, std::uint32_t height) {
  const double a = double(width) / double(height == 0 ? 1 : height);
  if (a >= 1.6) return {1280, even_side(std::trunc(1280 / a))};
  return {even_side(std::trunc(a * 800)), 800};
}

// A 10 s video gives 3 s; the 4 s cap takes over from about 13.3 s.
double picture_time(double length_s) {
  if (!std::isfinite(length_s) || length_s < 0) return 0;
  return std::min(0.3 * length_s, 4.0);
}

// The 1.0 keeps small pictures from being enlarged, and a very thin one keeps a side of at least
// 1. 1280 × 720 scales by 0.4 to 512 × 288.
std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t width, std::uint32_t height) {
  const double k = std::min({512.0 / std::max(width, 1u), 512.0 / std::max(height, 1u), 1.0});
  return {std::max(1u, std::uint32_t(std::lround(width * k))), std::max(1u, std::uint32_t(std::lround(height * k)))};
}

Status write(const fs::path& folder) {
  const fs::path dir = folder / "QuickLook";
  std::error_code ec;
  fsutil::create_private_dirs(dir, ec);
  if (ec) return fail(fmt::format("creating {}: {}", dir.string(), ec.message()));

  // The project, or a bare recording with the default edit, drawn with
  // everything the video shows (its slides' own text boxes and pictures,
  // callouts, captions), as the projects screen's own pictures are.
  auto state = EditorState::open(folder);
  if (!state) return fail(std::move(state.error()));
  const auto [w, h] = picture_size(state->style.width, state->style.height);
  const Scene scene = state->build_scene_at(w, h);

  fsutil::create_private_dirs(dir, ec);
  if (ec) return fail(fmt::format("creating {}: {}", dir.string(), ec.message()));
  const fs::path partial = dir / ".Preview.png.partial.png";
  const fs::path preview = dir / "Preview.png";
  PV_TRY(exporting::render_frame_image(scene, picture_time(scene.duration_s), partial));
  PV_TRY(rename_into_place(partial, preview));

  // The thumbnail comes from the finished preview, so the scene is drawn once. A failure from here
  // on leaves the new preview beside the previous thumbnail, if any.
  auto read = images::load_picture(preview);
  if (!read) return fail(std::move(read.error()).context("reading the preview"));
  const auto [tw, th] = thumbnail_size(read->width, read->height);
  const RgbaPicture thumb = picture::resized(*read, tw, th);
  PV_TRY_ASSIGN(auto png, exporting::encode_png(thumb.pixels, thumb.width, thumb.height));
  const fs::path thumb_partial = dir / ".Thumbnail.png.partial.png";
  PV_TRY(fsutil::write_atomic(thumb_partial, std::span<const std::uint8_t>(png)));
  return rename_into_place(thumb_partial, dir / "Thumbnail.png");
}

// Changes nothing itself: the caller must record last_folder and last_start_s. Exactly 60 s is
// still too soon.
bool Schedule::should_start(const fs::path& folder, double now_s, bool enabled, bool running) const {
  if (!enabled || running) return false;
  if (!last_folder || !last_start_s) return true;
  if (*last_folder != folder) return true;
  return now_s - *last_start_s > 60;
}

WindowJob start(WindowJobs& jobs, const fs::path& folder) {
  // One draw, which may wait for the driver's compile, and nothing of the
  // person's lost without it (the files are renamed into place whole): the
  // quit does not wait for it.
  return jobs.start(
      "quicklook", AtQuit::Abandon,
      [folder](const CancelFlag&) {
        // The folder is captured by copy because the job can outlive the caller's reference.
        if (auto st = write(folder); !st)
          log::line("editor", "the look picture: " + st.error().to_string());
      },
      [] {});
}

}  // namespace palvoro::preview_picture
