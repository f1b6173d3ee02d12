#pragma once
// Lower case for ASCII letters only: ids, command words and search keys made
// of them, where a full Unicode case mapping would cost more than it brings.

#include <string>
#include <string_view>

namespace palvoro::unicode {

// The text with its ASCII letters in lower case; other bytes as they are.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace palvoro::unicode
