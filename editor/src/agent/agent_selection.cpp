/*
 * Turns the editor's selection into a JSON array for agents, mapping each item's kind to a fixed
 * name and leaving out items whose kind has none.
 */
#include "editor/src/agent/agent_selection.h"

namespace palvoro::agent_view {

namespace {

// Null means the kind has no name for agents, and the caller must test for it. The switch has no
// default, so a kind added without a case also ends at null and is silently skipped.
const char* agent_kind(SelectionKind kind) {
  switch (kind) {
    case SelectionKind::Clip: return "clips";
    case SelectionKind::Zoom: return "zooms";
    case SelectionKind::CameraLayout: return "camera_layouts";
    case SelectionKind::Mask: return "masks";
    case SelectionKind::Loupe: return "lenses";
    case SelectionKind::NarrationClip: return "narration";
    case SelectionKind::VoiceoverTake: return "voiceovers";
    case SelectionKind::Callout: return "callouts";
    case SelectionKind::CameraTake: return "camera_takes";
    case SelectionKind::None: break;
  }
  return nullptr;
}

}  // namespace

nlohmann::json selection_to_agent_json(const EditorState& state) {
  nlohmann::json out = nlohmann::json::array();
  for (const SelectedItem& item : state.selection_list()) {
    const char* kind = agent_kind(item.kind);
    if (!kind) continue;
    nlohmann::json o = nlohmann::json::object();
    o["kind"] = kind;
    if (item.kind == SelectionKind::Clip) {
      // The index is looked up afresh, since it shifts as clips are edited while the id stays the
      // item's own.
      const auto index = state.clips.index_of(item.id);
      o["clip"] = index ? nlohmann::json(*index) : nlohmann::json(nullptr);
    }
    o["id"] = item.id;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace palvoro::agent_view
