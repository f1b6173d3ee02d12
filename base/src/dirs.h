#pragma once
// Per-user folders. The helpers only compute paths: they create nothing and
// check nothing for existence, and each call reads the environment afresh;
// only `open_app_data_dir` and `open_cache_dir` create the folder they name.
// A variable that is present counts as set even when its value is empty.
//
// `APPDATA`, `LOCALAPPDATA` and `USERPROFILE` decide when set; on Linux, when
// none of those a helper reads is set, the XDG base directories apply instead
// (see dirs.cpp).

#include <filesystem>
#include <optional>

#include "base/src/error.h"

namespace palvoro {

// The program's folder name inside the per-user folders.
inline constexpr const char* kProductFolder = "Palvoro";

// True when the Windows variables lay out the per-user folders: `USERPROFILE`
// or the given base variable (`APPDATA`, `LOCALAPPDATA` ...) is set. When
// false, the XDG base directories apply on this platform.
bool windows_layout(const char* base_var);

// `USERPROFILE`, else `HOME`; nothing when neither is set.
std::optional<std::filesystem::path> home_dir();

// The per-user data folder (settings, logs, the instance lock, models ...).
std::filesystem::path app_data_dir();

// The per-user data folder made ready for use: created when missing (with
// any missing folder above it) for the owner alone, 0700, and narrowed to
// 0700 when it is already there (`fsutil::open_private_dir`); and, the
// first time a process opens a given
// data folder, cleared of the temporaries that killed writes left in it
// (`fsutil::sweep_stale_temps`). Whatever first writes into the data folder
// opens it through here. Errors read "creating <folder>: <cause>".
Result<std::filesystem::path> open_app_data_dir();

// The per-user cache folder (previews and other caches).
std::filesystem::path cache_dir();

// The cache folder made ready for use as `open_app_data_dir` makes the data
// folder: created or narrowed to 0700, the program's folder above it too.
// Whatever writes into the cache opens it through here. Errors read
// "creating <folder>: <cause>".
Result<std::filesystem::path> open_cache_dir();

// The default folder for the videos and projects the program writes.
std::filesystem::path videos_dir();

}  // namespace palvoro
