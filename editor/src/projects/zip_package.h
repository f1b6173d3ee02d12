#pragma once
// Project ZIP packages: a self-contained copy of a project (its recording
// inside, outside media gathered into `assets`, caches and backups left out)
// packed as one ZIP with a single top-level folder, and the file copying
// that Save As shares.

#include <filesystem>
#include <string>

#include "base/src/error.h"

typedef struct zip zip_t;

namespace palvoro::home {

// A private (0700) folder of this user under the system's temporary folder
// for work files (packages, placeholder videos); the cache folder when
// another user holds that name.
std::filesystem::path private_work_folder();
// The folder packages are made in: "Project Zips" in the work folder.
std::filesystem::path project_zips_folder();

// Packs the project into `zip_folder` (made when missing; entries older
// than a day are cleared from it first) and returns the ZIP's path. A
// failure leaves no package and no staging folder behind.
Result<std::filesystem::path> zip_project(const std::filesystem::path& project, const std::filesystem::path& zip_folder);

// The copy that goes into the package, made inside `staging`.
Result<std::filesystem::path> copy_for_sharing(const std::filesystem::path& project, const std::filesystem::path& staging);
// The same; without `copy_recording` the copy's document names its
// `recording` folder but the folder is left for the caller to add.
Result<std::filesystem::path> copy_for_sharing(const std::filesystem::path& project, const std::filesystem::path& staging,
                                               bool copy_recording);

// Adds a file, or a folder with everything under it in byte order of names,
// as `name`. Links are stored as nothing: they are never followed into the
// package.
Status add_to_zip(zip_t* writer, const std::filesystem::path& path, const std::string& name);

// Copies a file or a folder tree; on failure removes what it made at a
// destination that did not exist before. Links are copied as links.
Status copy_path(const std::filesystem::path& source, const std::filesystem::path& destination);
Status copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

// Stored without compression: media that are compressed already.
bool stored_uncompressed(const std::filesystem::path& file);

}  // namespace palvoro::home
