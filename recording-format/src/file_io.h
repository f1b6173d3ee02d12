#pragma once
// Whole-file reads for the recording readers. A missing file or folder gives
// an error of kind NotFound so that callers can tell it from other failures.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <string>

#include "base/src/error.h"
#include "base/src/function_ref.h"

namespace palvoro {

// The file's bytes.
Result<std::string> read_binary_file(const std::filesystem::path& path);

// The file's bytes, which must be UTF-8 text.
Result<std::string> read_text_file(const std::filesystem::path& path);

// Hands every line of a UTF-8 text file to `line`, without its line feed,
// reading the file a piece at a time so that a large file never sits in
// memory whole. `size` gets the file's size before the first line. Text that
// is not UTF-8 fails the call after the lines before it were handed over.
Status for_each_line(const std::filesystem::path& path, FunctionRef<void(std::uint64_t)> size,
                     FunctionRef<void(std::string_view)> line);

inline bool is_not_found(const Error& e) { return e.kind() == ErrorKind::NotFound; }

}  // namespace palvoro
