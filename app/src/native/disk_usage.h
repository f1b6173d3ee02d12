#pragma once
// What the recordings folder holds and how much room is left on its disk.
// `measure` walks the folder and may take a while on a large one: the
// application runs it on a thread of its own and hands the result back.

#include <cstdint>
#include <filesystem>
#include <string>

namespace palvoro::storage {

struct DiskUsage {
  std::uint64_t recordings = 0;  // entries of the folder holding a "metadata.json"
  std::uint64_t bytes = 0;       // every file under the folder
  std::uint64_t free = 0;        // bytes of the volume available to the user
  std::uint64_t total = 0;       // size of the volume
  friend bool operator==(const DiskUsage&, const DiskUsage&) = default;
};

// The size of a path without following symbolic links: a link or any other
// non-directory counts its own length, a directory the sum of its entries;
// what cannot be read counts 0.
std::uint64_t folder_size(const std::filesystem::path& path);

// The figures for a recordings folder; the free and total bytes are those of
// the volume of the nearest existing folder among it and its parents (0 and
// 0 when there is none). Never fails.
DiskUsage measure(const std::filesystem::path& folder);

// A byte count in decimal units: "999 bytes", "1 KB", "2 MB", "2.5 GB", "1.23 TB".
std::string format_bytes(std::uint64_t n);

}  // namespace palvoro::storage
