#pragma once
// The camera analysis cache inside a camera recording folder:
//   analysis-v2/block-NNNN.bin   faces and mattes of one 30-second block
//   analysis-v2/light-NNNN.json  the light result of that block
//   analysis-v2/mattes-NNNN.json which network made the block's mattes
//   analysis-v1/faces.json, analysis-v1/mattes.bin   an older whole-recording
//                                cache, only read
// Binary numbers are little-endian. Files are replaced by renaming a complete
// temporary sibling, so a reader sees the old file or the new one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "base/src/file.h"
#include "compositor/src/style/analysis.h"

namespace palvoro::webcam {

using analysis::Face;
using analysis::LightFile;

// Where one matte's pixels lie in its file.
struct MatteRef {
  double time = 0;
  std::uint64_t offset = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const MatteRef&) const = default;
};

// A person matte: one coverage byte per pixel, row by row.
struct Matte {
  std::vector<std::uint8_t> pixels;
  double time = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One block's faces and matte index. Immutable once made, apart from the
// one-entry cache of the last matte read.
class AnalysisBlock {
 public:
  std::vector<Face> faces;  // ascending time
  std::filesystem::path matte_path;
  std::vector<MatteRef> mattes;  // in file order
  double start = 0;
  double end = 0;  // may be +infinity
  // The network that made (or was tried for) the mattes: its id, or empty
  // when the block was analysed without one. Mattes of a cache that does
  // not say are taken as kMatteNetworkUnknown's.
  std::string matte_network;

  // The last matte at or before t (a microsecond of slack), read from disk
  // unless it is the one read last. Any failure gives none.
  std::shared_ptr<const Matte> matte_at(double t) const;

 private:
  mutable std::mutex cache_mutex_;
  mutable std::optional<std::pair<std::size_t, std::shared_ptr<const Matte>>> cache_;
};

inline constexpr std::uint32_t kBlockSeconds = 30;
// The network of mattes whose cache does not name it (older caches, the
// whole-recording cache, mattes from elsewhere): kept whatever network is
// there now.
inline constexpr char kMatteNetworkUnknown[] = "unknown";

std::filesystem::path analysis_block_path(const std::filesystem::path& camera_dir, std::uint32_t block);
std::filesystem::path light_file_path(const std::filesystem::path& camera_dir, std::uint32_t block);
std::filesystem::path matte_network_path(const std::filesystem::path& camera_dir, std::uint32_t block);

// The temporary sibling a writer uses: the target's extension replaced by
// "<process id>-<counter>.tmp" (block-0003.4711-0.tmp).
std::filesystem::path cache_temp_path(const std::filesystem::path& target, std::uint64_t counter);

Status write_block_file(const std::filesystem::path& path, std::span<const Face> faces,
                        std::span<const Matte> mattes);
Status write_light_file(const std::filesystem::path& path, const LightFile& light);
// {"network": id} or {"network": null} for a block analysed without one.
Status write_matte_network(const std::filesystem::path& path, std::string_view network);

Result<std::shared_ptr<AnalysisBlock>> read_block_file(const std::filesystem::path& path, double start, double end);
Result<std::shared_ptr<AnalysisBlock>> read_legacy_cache(const std::filesystem::path& camera_dir);
// The network a block's mattes file names ("" for none), or none when the
// file is missing or unreadable.
std::optional<std::string> read_matte_network(const std::filesystem::path& camera_dir, std::uint32_t block);
// Version 1 light files only; anything else reads as none.
std::optional<std::pair<std::uint32_t, std::shared_ptr<const LightFile>>> read_light_file(
    const std::filesystem::path& camera_dir, std::uint32_t block);

// The matte records from `position` to the end of a file of `file_length`
// bytes, without reading their pixels, from an open file. More than
// `max_mattes` records, an empty matte or one larger than any camera picture
// mark the file as damaged.
Result<std::vector<MatteRef>> read_matte_index(const File& file, std::uint64_t position, std::uint64_t file_length,
                                               std::size_t max_mattes);

}  // namespace palvoro::webcam
