#pragma once
// Keys of suggestions the user dismissed, so that they are not offered again.

#include <string>
#include <string_view>
#include <vector>

namespace palvoro::suggestions {

// A copy of the list with the key added once, sorted by bytes.
std::vector<std::string> dismissed_with(std::vector<std::string> dismissed, std::string_view key);

}  // namespace palvoro::suggestions
