#include "recorder/src/reveal.h"

#include "platform/src/shell/file_manager.h"

namespace palvoro {

bool reveal_in_explorer(const std::filesystem::path& path) { return platform::shell::show_in_file_manager(path); }

}  // namespace palvoro
