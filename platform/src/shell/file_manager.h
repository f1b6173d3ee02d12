#pragma once
// Shows a file or folder in the desktop's file manager, selected.
//
// On Linux: the freedesktop FileManager1 call on the session bus; where no
// file manager answers it, the folder holding the item is opened with
// xdg-open, when the desktop names a program for folders. The path always travels as one argument, never through a shell.

#include <filesystem>

namespace palvoro::platform::shell {

// True when a file manager was asked to show the item (the call does not
// wait for it to appear); false when none answers, so the caller says so.
bool show_in_file_manager(const std::filesystem::path& item);

}  // namespace palvoro::platform::shell
