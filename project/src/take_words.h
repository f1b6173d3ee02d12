#pragma once
// The spoken words of recorded takes: a words file beside each camera or
// voiceover take, and the table of every take's words in a project.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "project/src/camera_takes.h"
#include "project/src/narration.h"
#include "project/src/voiceover.h"

namespace palvoro::take_words {

// Take name (camera take folder or voiceover file) to its words.
using Table = std::map<std::string, std::vector<SpokenWord>, std::less<>>;

// Where the take's words file lies; an error when the take's name is not a
// plain file name.
Result<std::filesystem::path> path(const std::filesystem::path& project_folder, const TakeRef& take);

// The words of a words file; none when it is missing, unreadable or not a
// JSON array of words.
std::optional<std::vector<SpokenWord>> read(const std::filesystem::path& path);

// Writes the words as a compact JSON array: to "<name>.tmp-<pid>" beside the
// words file, then renamed over it.
Status write(const std::filesystem::path& project_folder, const TakeRef& take, std::span<const SpokenWord> words);

}  // namespace palvoro::take_words
