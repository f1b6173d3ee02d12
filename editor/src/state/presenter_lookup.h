#pragma once
// Where the open project's presenter videos are looked for: the recording
// folder, where they are made, then the project folder, where earlier
// versions made them.

#include <filesystem>
#include <vector>

#include "editor/src/state/editor_state.h"
#include "project/src/presenter.h"

namespace palvoro {

// Where clips are made: the project's recording folder.
inline std::filesystem::path presenter_clips_folder(const EditorState& s) {
  return s.recording.folder.empty() ? std::filesystem::path(s.project.recording) : s.recording.folder;
}

inline std::vector<std::filesystem::path> presenter_folders(const EditorState& s) {
  return narration::presenter_folders(presenter_clips_folder(s), s.folder);
}

}  // namespace palvoro
