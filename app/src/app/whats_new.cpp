/*
 * Trims release notes, matching the heading whatever its ASCII case or apostrophe.
 */
#include "app/src/app/whats_new.h"

#include <algorithm>

namespace palvoro::app::whats_new {

std::vector<std::string> note_lines(const std::vector<std::string>& lines) {
  std::size_t first = 0;
  if (!lines.empty()) {
    std::string head;
    const std::string& l = lines.front();
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l.compare(i, 3, "\u2019") == 0) {
        head.push_back('\'');
        // The curly apostrophe takes three bytes; the loop's own step passes the third.
        i += 2;
        continue;
      }
      char c = l[i];
      head.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    if (head.rfind("what's new", 0) == 0) first = 1;
  }
  // Of 45 lines with a heading, the 2nd to 41st stay.
  const std::size_t n = std::min<std::size_t>(40, lines.size() - first);
  return {lines.begin() + std::ptrdiff_t(first), lines.begin() + std::ptrdiff_t(first + n)};
}

}  // namespace palvoro::app::whats_new
