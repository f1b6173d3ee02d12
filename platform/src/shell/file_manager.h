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

// Opens a folder in the desktop's file manager (FileManager1's ShowFolders,
// else xdg-open on the folder). Waits for the file manager's answer for up
// to 3 s: call it off the window's thread.
bool open_folder(const std::filesystem::path& folder);

}  // namespace palvoro::platform::shell
