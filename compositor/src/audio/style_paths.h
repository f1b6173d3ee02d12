#pragma once
// Making a style's media paths absolute under the project folder, so that
// rendering and mixing never depend on the current folder.

#include <filesystem>

namespace palvoro {
struct Style;
}

namespace palvoro::audio {

// Rewrites in place, in this order: the slide-branding picture elements, the
// slide-branding logo, an image background, an image camera background, the
// music songs, a colour-look file, and the custom click sounds. Empty and
// absolute paths stay as they are; nothing is checked on disk.
void resolve_media_paths(Style& style, const std::filesystem::path& project_folder);

}  // namespace palvoro::audio
