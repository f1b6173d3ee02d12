#pragma once
// The lanes' own menus: a block lane's empty stretch ("Add blur at
// playhead" and its kin), the narration lane's empty stretch ("Write a line
// here", "Speak every line") and one narration line's (speak it, reword,
// move to the playhead, delete). Each returns true when an item was chosen;
// every item closes the menu.

#include <cstdint>
#include <string>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline {
struct BlockKind;
}

namespace palvoro::timeline::lane_menus {

// "Add {noun} at playhead" for a block lane's kind.
std::string add_label(const BlockKind& kind);
// A block lane's menu: its title as the heading and the item that adds one
// of its items at the playhead, two seconds long (cut short by the end of
// the video), as one undo step. True when the item was chosen.
bool show(ui_kit::Ui& menu, LaneCtx& ctx, const BlockKind& kind);

// The empty stretch of the narration lane at `at_ms`; "Write a line here"
// opens the narration writer there, beside `anchor`.
bool narration_lane(ui_kit::Ui& menu, LaneCtx& ctx, double at_ms, ui_kit::Vec2 anchor);
// One narration line's menu.
bool narration_line(ui_kit::Ui& menu, LaneCtx& ctx, std::uint64_t line_id, bool has_audio);

// Ends the undo step a menu item made, unless a gesture group is open.
void seal_step(EditorState& s);

}  // namespace palvoro::timeline::lane_menus
