#pragma once
// The editor's selection as agents read it: one object per selected item,
// in the selection's order, named by the kinds the agent tools use.

#include <nlohmann/json.hpp>

#include "editor/src/state/editor_state.h"

namespace palvoro::agent_view {

// [{"kind": "clips", "clip": 2, "id": 7}, {"kind": "zooms", "id": 3}, …];
// a clip whose id is no longer in the project has "clip": null.
nlohmann::json selection_to_agent_json(const EditorState& state);

}  // namespace palvoro::agent_view
