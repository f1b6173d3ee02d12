#include "agent/src/wire/paths.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "base/src/fsutil.h"
#include "platform/src/random.h"

namespace palvoro::wire {
namespace fs = std::filesystem;
namespace {

std::vector<std::string_view> components(const std::string& s) {
  std::vector<std::string_view> out;
  std::string_view v(s);
  std::size_t i = 0;
  while (i <= v.size()) {
    std::size_t j = v.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = v.size();
    std::string_view part = v.substr(i, j - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = j + 1;
  }
  return out;
}

}  // namespace

bool same_path_components(const fs::path& a, const fs::path& b) {
  const std::string sa = a.string();
  const std::string sb = b.string();
  // A leading separator (an absolute path) is a component of its own.
  const bool ra = !sa.empty() && (sa[0] == '/' || sa[0] == '\\');
  const bool rb = !sb.empty() && (sb[0] == '/' || sb[0] == '\\');
  return ra == rb && components(sa) == components(sb);
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

Status create_private_dirs(const fs::path& folder) {
  if (folder.empty()) return ok();
  return fsutil::create_private_dirs(folder);
}

Result<std::string> random_hex_token() {
  std::array<std::uint8_t, 32> bytes{};
  PV_TRY(platform::random_bytes(bytes));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (const std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace palvoro::wire
