#pragma once
// The project's look picture: one frame of the project drawn with its look
// into "QuickLook/Preview.png" and a 512-point "QuickLook/Thumbnail.png", so
// that the file manager and the home screen show a project without opening
// it. Both are written under a hidden partial name and renamed into place.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/src/error.h"
#include "base/src/window_jobs.h"

namespace palvoro::preview_picture {

// The picture's size for an output of width × height: 1280 wide when the
// aspect is at least 1.6, else 800 high; the other side even, at least 2.
std::pair<std::uint32_t, std::uint32_t> picture_size(std::uint32_t width, std::uint32_t height);
// The time drawn: 30 % into the video, at most 4 s.
double picture_time(double length_s);
// The thumbnail's size: the preview fitted within 512 × 512.
std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t width, std::uint32_t height);

// Draws and writes both files for the project (or bare recording) folder.
Status write(const std::filesystem::path& folder);

// When the next picture may start: the first of the editor's life, for
// another folder than the last, or 60 s after the last one started; never
// while one runs or with the preference off.
struct Schedule {
  std::optional<std::filesystem::path> last_folder;
  std::optional<double> last_start_s;
  bool should_start(const std::filesystem::path& folder, double now_s, bool enabled, bool running) const;
};

// The "quicklook" job of `jobs` over `write`; a failure is logged. Its
// answer, which says nothing, lands once it ended.
WindowJob start(WindowJobs& jobs, const std::filesystem::path& folder);

}  // namespace palvoro::preview_picture
