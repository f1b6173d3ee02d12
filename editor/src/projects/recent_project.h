#pragma once
// The other recent project: what "Open last project" opens.

#include <filesystem>
#include <optional>
#include <span>

namespace palvoro::recent {

// The first entry of `recent` that is an existing folder and, when a project
// is open at `open`, is not that folder (compared component by component).
std::optional<std::filesystem::path> other_project(std::span<const std::filesystem::path> recent,
                                                   const std::optional<std::filesystem::path>& open);

}  // namespace palvoro::recent
