#pragma once
// The person's library of colour looks: the ".cube" files of the folder
// "LUTs" in the per-user data folder, shown in every project. A look a
// project uses is copied into its "assets" folder, so the project carries
// it; copies never overwrite a file (a different file of the same name
// gets the next free number: "Teal 2.cube").

#include <filesystem>
#include <optional>
#include <vector>

#include "base/src/error.h"

namespace palvoro::look_library {

// The LUTs folder; none when no home folder is known.
std::optional<std::filesystem::path> luts_folder();

// The ".cube" files of the folder (the extension in any case), sorted by
// path; a missing or unreadable folder is an empty library.
std::vector<std::filesystem::path> scan(const std::optional<std::filesystem::path>& folder);

// The first path in `folder` for `name` that does not exist: the name
// itself, else the stem with " 2", " 3" ... before the extension.
std::filesystem::path free_name(const std::filesystem::path& folder, const std::filesystem::path& name);

// Both files read completely and byte for byte the same.
bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b);

// The path a project stores for the look file `file`: unchanged without a
// project folder; relative to the project when it lies inside; otherwise
// copied into the project's "assets" (an identical file there is reused)
// and the copy's relative path.
Result<std::filesystem::path> into_project(const std::optional<std::filesystem::path>& project_folder,
                                           const std::filesystem::path& file);

// Brings a chosen ".cube" file in: checked by reading it as a look table,
// copied into the library unless it is there already, then into the
// project. Answers the path the project stores.
Result<std::filesystem::path> import_cube(const std::filesystem::path& chosen,
                                          const std::optional<std::filesystem::path>& luts,
                                          const std::optional<std::filesystem::path>& project_folder);

}  // namespace palvoro::look_library
