#pragma once
// What a path from outside (dropped, or named on the command line of a
// second start) is to the application, judged by its name and, where
// needed, by what the folder holds. Nothing is opened or read.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "editor/src/projects/projects.h"

namespace palvoro::app {

struct OpenTarget {
  enum class Kind : std::uint8_t { Project = 0, Video = 1, Pdf = 2, PresetPackage = 3 };
  Kind kind = Kind::Project;
  std::filesystem::path path;
  friend bool operator==(const OpenTarget&, const OpenTarget&) = default;
};

namespace open_target {
std::optional<OpenTarget> classify(const std::filesystem::path& path);
}  // namespace open_target

bool is_video_path(const std::filesystem::path& path);
bool is_pdf_path(const std::filesystem::path& path);
bool is_preset_package_path(const std::filesystem::path& path);

// Whether the editor opens the path, and whether it is a file that opens by
// itself: the home screen's judgement, one for the whole program.
using home::is_openable_file;
using home::is_openable_path;

}  // namespace palvoro::app
