#pragma once
// `settings.json` in the per-user data folder: loading (a strict read, then a
// key-by-key salvage of a damaged file), and saving.

#include <filesystem>

#include "app/src/settings/settings.h"
#include "base/src/error.h"

namespace palvoro::settings {

struct ParseResult {
  Settings settings;
  // False when the text read strictly; true when the record was salvaged
  // (or is the plain default because no JSON object was found).
  bool repaired = false;
};

// Never fails. A text that does not read strictly is parsed as a generic
// JSON object and merged into the default record one key at a time (keys in
// byte order), keeping each key only while the merged object still reads.
ParseResult parse_or_salvage(std::string_view text);

// The path of `settings.json`.
std::filesystem::path settings_path();

// Where the damaged text of `path` is set aside: "settings.unreadable.json"
// beside "settings.json".
std::filesystem::path unreadable_path(const std::filesystem::path& path);

// The record to start with: the defaults when the file is missing, cannot be
// read or is not UTF-8 text; otherwise what it holds, salvaged when damaged
// (the damaged bytes are copied aside first) and then repaired. Writes
// nothing else. `load` is what the program reads first, so it opens the
// per-user data folder (`open_app_data_dir`: created for the owner alone,
// cleared of what killed writes left there).
Settings load();
Settings load_from(const std::filesystem::path& path);

// Writes a record written out as text to `path` atomically, creating its
// folder for the owner alone (0700) when missing. On failure the old file
// stays as it was.
Status save_text(const std::filesystem::path& path, const std::string& text);

}  // namespace palvoro::settings
