#pragma once
// The system clipboard's file list: files put on the clipboard so that a
// file manager or a chat window pastes them as files.

#include <filesystem>
#include <span>
#include <string>

#include "base/src/error.h"

namespace palvoro::platform::clipboard {

// Puts the files, in this order, on the clipboard. On X11 they are offered
// as "text/uri-list", "x-special/gnome-copied-files" and "UTF8_STRING" (one
// path a line) by a window of this program until another program takes the
// clipboard. A clipboard held by someone else is asked for a few times.
Status set_file_list(std::span<const std::filesystem::path> paths);

// Stops the window that offers the files and joins its thread; the files
// leave the clipboard. The next `set_file_list` starts a new one. Part of
// `platform::shut_down`.
void shut_down();

// The forms offered for the files.
std::string uri_list(std::span<const std::filesystem::path> paths);
std::string gnome_copied_files(std::span<const std::filesystem::path> paths);

}  // namespace palvoro::platform::clipboard
