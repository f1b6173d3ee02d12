// Role words and picture copy names.

#include "editor/src/state/role_words.h"

#include "base/src/unicode.h"

namespace palvoro::agents {

std::string role_words(std::string_view role) {
  while (role.substr(0, 2) == "AX") role.remove_prefix(2);
  std::string out;
  out.reserve(role.size() + 4);
  std::size_t pos = 0;
  while (pos < role.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::next_code_point(role, pos);
    // ASCII capitals are settled by range; the Unicode lookup runs from U+00C0 upward.
    const bool upper = (c >= U'A' && c <= U'Z') || (c >= 0xC0 && unicode::is_uppercase(c));
    // Each capital splits, even inside a run, so "AXURLField" gives "u r l field". The empty check
    // keeps a leading space off the result.
    if (upper && !out.empty()) out += ' ';
    // Lowers the character's whole byte slice, so multi-byte letters stay intact.
    out += unicode::to_lower(role.substr(start, pos - start));
  }
  return out;
}

}  // namespace palvoro::agents

namespace palvoro::assets {

std::string picture_copy_name(const std::filesystem::path& source) {
  const std::filesystem::path name = source.filename();
  if (name.empty() || name == "." || name == "..") return "picture.png";
  return unicode::to_utf8_lossy(name.native());
}

}  // namespace palvoro::assets
