#include "editor/src/projects/recent_project.h"

#include <system_error>

namespace palvoro::recent {

std::optional<std::filesystem::path> other_project(std::span<const std::filesystem::path> recent,
                                                   const std::optional<std::filesystem::path>& open) {
  for (const std::filesystem::path& p : recent) {
    std::error_code ec;
    if (!std::filesystem::is_directory(p, ec)) continue;
    if (open && p.lexically_normal() == open->lexically_normal()) continue;
    return p;
  }
  return std::nullopt;
}

}  // namespace palvoro::recent
