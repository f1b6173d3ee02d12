#pragma once
// File names made from other names (a temporary sibling, an export named
// after its project) must still fit what Linux file systems take.

#include <cstddef>
#include <string>
#include <string_view>

namespace palvoro::fsutil {

// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t kNameMax = 255;

// The longest start of `name` (UTF-8) of at most `room` bytes, cut on a
// character boundary: the part of a name that a name made from it keeps, so
// that the made name still fits in `kNameMax`.
std::string fit_name(std::string_view name, std::size_t room);

}  // namespace palvoro::fsutil
