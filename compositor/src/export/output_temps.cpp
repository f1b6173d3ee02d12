#include "compositor/src/export/output_temps.h"

#include "base/src/fsutil.h"

namespace palvoro::exporting {
namespace {

constexpr std::string_view kPartialMark = ".partial-";

// Consumes the digits at the front of `text`; none when there are none or
// the number does not fit.
std::optional<long long> leading_number(std::string_view& text) {
  std::size_t n = 0;
  long long value = 0;
  while (n < text.size() && n < 18 && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
  if (n == 0 || (n < text.size() && text[n] >= '0' && text[n] <= '9')) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

}  // namespace

std::optional<int> partial_owner(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  const std::size_t at = name.rfind(kPartialMark);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string_view tail = name.substr(at + kPartialMark.size());
  const auto pid = leading_number(tail);
  if (!pid || *pid <= 0 || *pid > 0x7FFFFFFF || tail.empty() || tail.front() != '-') return std::nullopt;
  tail.remove_prefix(1);
  if (!leading_number(tail)) return std::nullopt;
  // Then the extension, which holds no dot (and may be empty).
  if (tail.empty() || tail.front() != '.' || tail.substr(1).find('.') != std::string_view::npos) return std::nullopt;
  return static_cast<int>(*pid);
}

std::size_t sweep_output_folder(const std::filesystem::path& folder) {
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  const auto staged = [](std::string_view name) { return partial_owner(name); };
  return fsutil::sweep_stale_temps(where) + fsutil::sweep_stale_temps(where, staged);
}

}  // namespace palvoro::exporting
