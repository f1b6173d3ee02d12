#pragma once
// Shows a file or folder in the desktop's file manager, selected.
//
// On Linux: the freedesktop FileManager1 call on the session bus; where no
// file manager answers it, the folder holding the item is opened with
// xdg-open, when the desktop names a program for folders. The path always
// travels as one argument, never through a shell.
//
// Both calls return at once: a file manager that starts on demand may take
// seconds to answer, and the caller is often the window's thread. The answer
// comes later to `answered`, on a background thread: true when a file
// manager or the folder opener was asked, false when none could be, so the
// caller can say so. Hand it to the window's thread before touching what the
// window owns. A failure is logged either way.

#include <filesystem>
#include <functional>

namespace palvoro::platform::shell {

using Answered = std::function<void(bool shown)>;

void show_in_file_manager(const std::filesystem::path& item, Answered answered = {});

// Opens a folder in the desktop's file manager (FileManager1's ShowFolders,
// else xdg-open on the folder).
void open_folder(const std::filesystem::path& folder, Answered answered = {});

// As `show_in_file_manager`, asked here and answered when done, for work
// behind the window: true when a file manager or the folder opener was
// asked. A file manager that starts on demand may take seconds.
bool show_in_file_manager_here(const std::filesystem::path& item);

}  // namespace palvoro::platform::shell
