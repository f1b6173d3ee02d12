#pragma once
// The process-wide cache of picture sizes by path: slides and the editor ask
// for the same sizes many times a second, and the disk is asked at most once
// a second per path (the file's last-write time) and the picture's header
// once per change of the file.

#include <filesystem>
#include <optional>
#include <utility>

namespace palvoro::images {

// (width, height) in pixels; none when the picture cannot be read or one of
// its sides is 0. Safe to call from any thread.
std::optional<std::pair<double, double>> cached_picture_size(const std::filesystem::path& path);

}  // namespace palvoro::images
