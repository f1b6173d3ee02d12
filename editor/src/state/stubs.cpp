// Bodies still to come; each keeps the session unchanged.
#include "compositor/src/scene/scene.h"
#include "editor/src/state/editor_state.h"

namespace palvoro {

void EditorState::place_parts(const PartPlacement&, std::span<const TakeSpan>, const std::string&,
                              const std::optional<std::string>&) {}
void EditorState::poll_background_work() {}
void EditorState::sync_camera_analysis() {}
void EditorState::wait_for_waveform() {}
Scene EditorState::build_scene_at(std::uint32_t, std::uint32_t) { return Scene{}; }



}  // namespace palvoro
