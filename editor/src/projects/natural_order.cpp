// Natural order of names.

#include "editor/src/projects/natural_order.h"

#include <algorithm>

#include "base/src/unicode.h"

namespace palvoro::natural_order {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::strong_ordering bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}
}  // namespace

std::vector<Run> runs(std::string_view text) {
  std::vector<Run> out;
  for (char c : text) {
    const bool d = is_digit(c);
    if (out.empty() || out.back().digits != d) out.push_back(Run{d, {}});
    out.back().text += c;
  }
  return out;
}

std::strong_ordering compare(std::string_view a, std::string_view b) {
  const std::vector<Run> ra = runs(a);
  const std::vector<Run> rb = runs(b);
  const std::size_t n = std::min(ra.size(), rb.size());
  for (std::size_t k = 0; k < n; ++k) {
    std::strong_ordering o = std::strong_ordering::equal;
    if (ra[k].digits && rb[k].digits) {
      std::string_view x = ra[k].text, y = rb[k].text;
      x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
      o = x.size() != y.size() ? x.size() <=> y.size() : bytes(x, y);
    } else {
      o = bytes(unicode::to_lower(ra[k].text), unicode::to_lower(rb[k].text));
    }
    if (o != 0) return o;
  }
  return ra.size() <=> rb.size();
}

std::strong_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  return compare(unicode::to_utf8_lossy(a.string()), unicode::to_utf8_lossy(b.string()));
}

}  // namespace palvoro::natural_order
