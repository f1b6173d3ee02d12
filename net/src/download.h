#pragma once
// Verified, resumable downloads: the bytes go into "<target>.part" (a part
// left by an earlier attempt is resumed with a range request when the server
// allows it, and read again into the digest), the whole file must have the
// announced SHA-256, and only then is it renamed onto the target. A failed
// attempt keeps its part for the next; a part that fails verification is
// removed. Two downloads of one target must not run at once: callers hold a
// lock of their own around them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::net {

struct VerifiedDownload {
  std::string url;
  std::filesystem::path target;
  std::uint64_t size = 0;  // the announced size
  std::string sha256;      // lower-case hexadecimal
  std::string what;        // "the speech model": for "<what> download stalled ..."
};

struct DownloadLimits {
  std::chrono::milliseconds connect{30000};
  std::chrono::milliseconds response_head{60000};
  std::chrono::milliseconds poll{250};     // longest wait for the next block
  std::chrono::milliseconds stall{60000};  // no block for this long gives up
  std::chrono::milliseconds total{0};      // the whole attempt; 0: the longest any exchange may take
};

// Hears the bytes held so far (a resumed part counts from its kept length).
using ByteProgress = std::function<void(std::uint64_t done)>;

// Downloads `source.url` into `source.target` (its folder must exist).
// Errors: "cancelled"; "downloading <url>: <cause>" before any byte came
// ("the server said 404", "the server didn't answer in time");
// "<what> download stalled (try again to resume)"; "downloading <what> (try
// again to resume): <cause>"; "<file name> failed verification (sha256 <got>,
// expected <want>)"; reading or writing the part. `progress` may be empty.
Result<std::filesystem::path> download_verified(const VerifiedDownload& source, const CancelFlag& cancel,
                                                const ByteProgress& progress, const DownloadLimits& limits = {});

// The part file beside a target: "<target>.part".
std::filesystem::path part_path(const std::filesystem::path& target);

// The lower-case hexadecimal SHA-256 of a file, read in 1 MiB blocks.
Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace palvoro::net
