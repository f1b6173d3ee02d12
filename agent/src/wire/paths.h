#pragma once
// Small path and environment helpers shared by the identity and setup code.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/error.h"

namespace palvoro::wire {

// True when both paths have the same components, compared exactly: "\" and
// "/" count alike, and repeated separators and "." components do not count.
bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

// The value of an environment variable, when it is set (even to "").
std::optional<std::string> env(const char* name);

// Creates `folder` and its missing parents; the folders it creates are
// private to the user (mode 0700). A failure is the system's error.
Status create_private_dirs(const std::filesystem::path& folder);

// 32 bytes from the system's random generator as 64 lower-case hexadecimal
// digits, two per byte, high nibble first.
Result<std::string> random_hex_token();

}  // namespace palvoro::wire
