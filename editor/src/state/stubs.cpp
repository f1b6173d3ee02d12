// Bodies still to come; each keeps the session unchanged.
#include "compositor/src/scene/scene.h"
#include "editor/src/state/editor_state.h"

namespace palvoro {

Result<EditorState> EditorState::open(const std::filesystem::path& folder) {
  return fail("opening " + folder.string());
}
EditorState EditorState::make(Project project, LoadedRecording recording, Style style,
                              std::optional<std::filesystem::path> folder) {
  EditorState s;
  s.project = std::move(project);
  s.recording = std::move(recording);
  s.style = std::move(style);
  s.folder = std::move(folder);
  return s;
}
Status EditorState::save() { return fail("project has not been saved yet; use Save As"); }
Result<std::filesystem::path> EditorState::save_to(const std::filesystem::path& target) { return target; }
std::string EditorState::name() const { return {}; }
void EditorState::place_parts(const PartPlacement&, std::span<const TakeSpan>, const std::string&,
                              const std::optional<std::string>&) {}
void EditorState::purge_unused_voiceover_files() {}
void EditorState::discard_session_recordings() {}
std::size_t EditorState::delete_voiceover_files(const std::vector<std::string>&) { return 0; }
void EditorState::poll_background_work() {}
void EditorState::sync_camera_analysis() {}
void EditorState::wait_for_waveform() {}
Scene EditorState::build_scene_at(std::uint32_t, std::uint32_t) { return Scene{}; }



}  // namespace palvoro
