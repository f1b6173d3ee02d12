#pragma once
// Preparing a newly built editor from what the person saved before.

#include <filesystem>
#include <optional>

namespace palvoro {

struct Editor;

namespace frame {

// Loads the editor preferences from `prefs_file` (the per-user file when
// none; defaults when it is missing or unreadable), turns the window
// tracking on, sets the process-wide cache-in-project flag, and, while the
// export sheet has not been used in this editor, reads the remembered
// export settings from "export-settings.json" beside the preferences.
// Called when the application opens an editor.
void reload_prefs(Editor& e, const std::optional<std::filesystem::path>& prefs_file = std::nullopt);

}  // namespace frame
}  // namespace palvoro
