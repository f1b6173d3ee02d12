/*
 * Adds a key to the dismissed list and sorts it, or returns the list as it came when the key is
 * already there.
 */
#include "project/src/suggestions.h"

#include <algorithm>

namespace palvoro::suggestions {

std::vector<std::string> dismissed_with(std::vector<std::string> dismissed, std::string_view key) {
  if (std::find(dismissed.begin(), dismissed.end(), key) != dismissed.end()) return dismissed;
  dismissed.emplace_back(key);
  std::stable_sort(dismissed.begin(), dismissed.end());
  return dismissed;
}

}  // namespace palvoro::suggestions
