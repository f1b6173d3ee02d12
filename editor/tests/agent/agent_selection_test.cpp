// The agent view of the selection.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "editor/src/agent/agent_selection.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

// Fills an EditorState by hand and compares all of the JSON that selection_to_agent_json makes of
// it, so an extra key, a lost entry or a changed order fails the test. The primary selection comes
// first, followed by the multi-selection in its own order.
TEST(AgentSelection, EveryKindInTheSelectionsOrderWithClipsByPosition) {
  EditorState state;
  state.clips.ids = {10, 11, 12};
  state.selected = {SelectionKind::Clip, 12};
  state.multi_selection = {
      {SelectionKind::Clip, 99},          {SelectionKind::Zoom, 3},          {SelectionKind::CameraLayout, 4},
      {SelectionKind::Mask, 5},           {SelectionKind::Loupe, 6},         {SelectionKind::NarrationClip, 7},
      {SelectionKind::VoiceoverTake, 8},  {SelectionKind::Callout, 9},       {SelectionKind::CameraTake, 1},
  };
  // Clip 12 is third in {10, 11, 12} and so has position 2, while 99 is not in the list and keeps
  // its entry with a null position.
  const nlohmann::json want = nlohmann::json::parse(R"([
    {"kind": "clips", "clip": 2, "id": 12},
    {"kind": "clips", "clip": null, "id": 99},
    {"kind": "zooms", "id": 3},
    {"kind": "camera_layouts", "id": 4},
    {"kind": "masks", "id": 5},
    {"kind": "lenses", "id": 6},
    {"kind": "narration", "id": 7},
    {"kind": "voiceovers", "id": 8},
    {"kind": "callouts", "id": 9},
    {"kind": "camera_takes", "id": 1}
  ])");
  EXPECT_EQ(agent_view::selection_to_agent_json(state), want);
  EXPECT_EQ(agent_view::selection_to_agent_json(EditorState{}), nlohmann::json::array());
}

}  // namespace
}  // namespace palvoro::test
