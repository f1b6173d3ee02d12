#pragma once
// The other programs that connecting an agent client deals with: the agent
// server program that every client configuration names, and desktop
// clients that must be closed and started again to read a new
// configuration.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace palvoro::agents {

// palvoro-mcp beside this program's own file, when it is there.
std::optional<std::filesystem::path> mcp_path();
// The running copies of `program` (by their executable file, links
// resolved); none for a path without a file name or folder.
std::vector<pid_t> find_processes(const std::filesystem::path& program);
bool is_running(const std::filesystem::path& program);
// Asks every window of every running copy to close; true when a copy runs.
bool close_app_windows(const std::filesystem::path& program);
// Starts `program` without arguments, detached; true when it started.
bool launch_app(const std::filesystem::path& program);

}  // namespace palvoro::agents
