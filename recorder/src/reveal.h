#pragma once
// "Show in file manager": opens the desktop's file manager with a file or
// folder selected.

#include <filesystem>

namespace palvoro {

// True when the file manager was started; the call does not wait for it.
// A path that does not exist still gives true when it was started.
bool reveal_in_explorer(const std::filesystem::path& path);

}  // namespace palvoro
