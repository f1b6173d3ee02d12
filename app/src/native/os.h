#pragma once
// Small queries about other programs' windows and processes, shared by the
// window listings and the launcher's sound menu.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palvoro::os {

// The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
// Invalid UTF-8 is repaired.
std::string window_title(std::uint32_t window);

// The executable of a process (/proc/<pid>/exe); none when it cannot be read
// (another user's process, a process that has ended).
std::optional<std::string> process_image_name(std::uint32_t pid);

// The name a person knows the program by: the Name of the desktop entry
// whose Exec or TryExec names this executable, else the file name without
// its extension, else the empty text.
std::string app_display_name(const std::string& executable);
// The same, searching the desktop entries of the given folders (each one's
// applications/ folder) in order.
std::string app_display_name_in(const std::string& executable, const std::vector<std::filesystem::path>& data_dirs);

// The Icon of the desktop entry whose Exec or TryExec names this executable
// (a theme icon's name or a file's path); empty when there is none.
std::string app_icon_name_in(const std::string& executable, const std::vector<std::filesystem::path>& data_dirs);

// $XDG_DATA_HOME, then each of $XDG_DATA_DIRS (with their defaults).
std::vector<std::filesystem::path> data_dirs();

}  // namespace palvoro::os

namespace palvoro::window_list {

// The cached name of a process: the first answer for an id is kept for the
// thread's life, whatever path a later call gives.
std::string app_name(std::uint32_t pid, const std::optional<std::string>& executable);

}  // namespace palvoro::window_list

namespace palvoro::dock {

// What the program's entry in the desktop's launcher offers (the dock's
// menu of it), and what it offered when last written.
struct RecentTask {
  std::string label;
  std::filesystem::path path;
};
struct Task {
  std::string title;
  std::string argument;
};
struct Content {
  std::vector<RecentTask> recent;
  std::vector<Task> tasks;
};

// True when a content is remembered and equals `content` (paths compared by
// their components). Each thread remembers its own.
bool unchanged(const Content& content);
void remember(Content content);

}  // namespace palvoro::dock
