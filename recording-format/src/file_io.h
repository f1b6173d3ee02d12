#pragma once
// Reading the files of a recording folder. The recorder never writes a
// symbolic link into a recording, and a folder may come from someone else
// (an imported recording), so none of these readers follows a final link,
// each refuses anything that is not a regular file (a FIFO never hangs them)
// and each reads no more than a limit suited to the file. A missing file or
// folder gives an error of kind NotFound so that callers can tell it from
// other failures.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "base/src/fsutil.h"
#include "base/src/function_ref.h"

namespace palvoro {

// Limits for the recording's files. Documents and the small per-track files
// are a few kilobytes; video segments and audio chunks are media read whole.
inline constexpr std::uint64_t kRecordingDocumentLimit = fsutil::kSmallFileLimit;
inline constexpr std::uint64_t kRecordingMediaLimit = fsutil::kMediaFileLimit;
// The longest line of a line file that is handed over; longer lines are
// dropped as a damaged line would be. Real records are a few hundred bytes;
// the limit leaves room for records that carry long texts.
inline constexpr std::uint64_t kRecordingLineLimit = fsutil::kSmallFileLimit;

// The file's bytes, at most `max_bytes`, links not followed. Errors read
// "reading <path>: <cause>".
Result<std::string> read_recording_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The same for a file that must be UTF-8 text; other bytes fail with
// "reading <path>: stream did not contain valid UTF-8".
Result<std::string> read_recording_text(const std::filesystem::path& path, std::uint64_t max_bytes);

// Hands every line of a UTF-8 text file to `line`, without its line feed,
// reading the file a piece at a time so that a large file never sits in
// memory whole. A line longer than `max_line` bytes is skipped; no more than
// that much of it is ever held. `size` gets the file's size before the first line. Text
// that is not UTF-8 fails the call after the lines before it were handed
// over. The file is opened as `read_recording_file` opens it; errors carry
// no context.
Status for_each_line(const std::filesystem::path& path, std::uint64_t max_line,
                     FunctionRef<void(std::uint64_t)> size, FunctionRef<void(std::string_view)> line);

inline bool is_not_found(const Error& e) { return e.kind() == ErrorKind::NotFound; }

}  // namespace palvoro
