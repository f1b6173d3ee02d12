#pragma once
// The release notes an update brings, as the next start shows them.

#include <string>
#include <vector>

namespace palvoro::app::whats_new {

// Drops a leading "What's new…" heading and keeps at most 40 lines.
std::vector<std::string> note_lines(const std::vector<std::string>& lines);

}  // namespace palvoro::app::whats_new
