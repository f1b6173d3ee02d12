#pragma once
// Pieces of web addresses.

#include <string>
#include <string_view>

namespace palvoro::url {

// `text` as one path segment or query value: every byte but the unreserved
// letters, digits and "-._~" written as %XX (upper-case hex), so UTF-8 text
// comes out byte by byte.
std::string percent_encode(std::string_view text);

}  // namespace palvoro::url
