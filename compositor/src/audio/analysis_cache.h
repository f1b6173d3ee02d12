#pragma once
// Per-user cache files of analyses of a recording's sound: where they live,
// the key that names them after the recording's audio files, and writing
// with pruning by size and age.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/src/error.h"
#include "base/src/hash.h"

namespace palvoro {
enum class AudioKind : std::uint8_t;
}

namespace palvoro::analysis_cache {

// PALVORO_CACHE_DIR when set, else the per-user cache folder when a home folder
// is known; joined with `name`.
std::optional<std::filesystem::path> folder(std::string_view name);

// FNV-1a over the version, the folder, metadata.json's size and time and,
// per track of the kinds, its kind, folder, rate, channels and chunk files'
// sizes and times. None when metadata.json cannot be read.
std::optional<std::uint64_t> key(const std::filesystem::path& recording, std::span<const AudioKind> kinds,
                                 std::string_view version);

// Hashes a file's size and modification time; false when it cannot be read.
bool stamp(const std::filesystem::path& path, hash::Fnv1a64& hasher);

// Sets the file's modification time to now (failures ignored).
void touch(const std::filesystem::path& path);

// Writes through a sibling "<stem>.tmp-<pid>", renames it over the target,
// then prunes the folder to 256 MiB and 60 days.
Status write(const std::filesystem::path& path, std::string_view bytes);

// Removes files older than `max_age` (and "tmp-" leftovers older than a day),
// then the oldest while the folder holds more than `max_bytes`.
std::uint64_t prune(const std::filesystem::path& folder, std::uint64_t max_bytes, std::chrono::seconds max_age);

}  // namespace palvoro::analysis_cache
