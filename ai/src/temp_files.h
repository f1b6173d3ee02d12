#pragma once
// Temporary files of downloads and uploads: kept in a private per-user
// folder (mode 0700) under names nobody can guess, so another user on the
// machine can neither read them nor plant a file in their place.

#include <filesystem>
#include <string_view>

#include "base/src/error.h"
#include "base/src/file.h"

namespace palvoro::temp_files {

// The private folder, created when missing and narrowed to mode 0700.
Result<std::filesystem::path> folder();

// A new empty file (mode 0600) in the private folder, named with `suffix`
// at its end; the caller removes it. `file` is open for writing.
struct Created {
  std::filesystem::path path;
  File file;
};
Result<Created> create(std::string_view suffix);

// Moves a finished temporary file to `to`, replacing what is there; copies
// when the two lie on different file systems.
Status move_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace palvoro::temp_files
