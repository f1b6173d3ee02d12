#pragma once
// The desktop's Trash: moving a file or folder where the file manager can
// restore it from.
//
// On Linux: the freedesktop Trash. An item on the home folder's file system
// goes to `$XDG_DATA_HOME/Trash` (`~/.local/share/Trash`); an item on
// another file system goes to that mount's `.Trash/$uid` (when `.Trash` is a
// real folder with the sticky bit) or `.Trash-$uid`. The item is renamed
// into `files/` under a free name after its `info/<name>.trashinfo` (the
// percent-encoded path and the deletion date) has been written; nothing is
// ever copied or deleted, so an item that cannot be renamed stays where it
// is.

#include <cstdint>
#include <filesystem>

namespace palvoro::platform::trash {

// Moves the item (an absolute path; a link is moved itself, not what it
// points at) to the Trash. Returns 0 when it was moved, otherwise the
// system's error number (never 0) and the item stays where it was.
std::uint32_t move_to_trash(const std::filesystem::path& item);

// The Trash folder an item would go to (the folder holding `files` and
// `info`), without creating anything. Empty when none can be found.
std::filesystem::path trash_folder_for(const std::filesystem::path& item);

}  // namespace palvoro::platform::trash
