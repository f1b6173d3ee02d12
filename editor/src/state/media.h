#pragma once
// Media files of slides and of a project folder: where a slide picture goes,
// copying under a fresh name, and walking a slide's picture paths.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "editor/src/state/journal.h"
#include "project/src/slides/slide.h"

namespace palvoro {

// Calls f on each picture path of a slide: image, after image, picture
// elements, its own logo.
void for_each_slide_picture(SlideItem& slide, const std::function<void(std::filesystem::path&)>& f);
void rewrite_slide_pictures(std::vector<SlideItem>& slides, const journal::PathMap& map);

namespace paths {
// The two paths name one folder: equal once normalised, or the same device
// and inode.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);
// A relative path that leaves its folder through "..".
bool climbs_out(const std::filesystem::path& relative);
}  // namespace paths

namespace assets {
// Copies `source` into `folder` as `wanted`; when a different file has that
// name, " 2", " 3", ... go before the extension until a free name or a file
// with the same bytes is found. Returns the path used.
Result<std::filesystem::path> copy_fresh(const std::filesystem::path& source, const std::filesystem::path& folder,
                                         const std::string& wanted);
// A picture under the project folder keeps its place (returned relative);
// any other is copied into "assets/slides" of the folder.
Result<std::filesystem::path> slide_picture_path(const std::filesystem::path& picture,
                                                 const std::filesystem::path& folder);
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);
}  // namespace assets

}  // namespace palvoro
