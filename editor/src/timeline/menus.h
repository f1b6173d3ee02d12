#pragma once
// The timeline's menus: every right-click menu of a lane item and the two
// click menus of the header bar open through these, in one look.

#include <functional>
#include <optional>
#include <string>

#include "editor/src/timeline/lane.h"
#include "ui-kit/src/widgets/menu.h"

namespace palvoro::timeline::menus {

// A menu row for an editor command: the label given, the command's icon and
// its shortcut as the key hint.
ui_kit::menu::MenuItem command_item(CommandTag tag, std::string label);

}  // namespace palvoro::timeline::menus

namespace palvoro::timeline::add_menu {

// One row of the Add menu: the command's icon, a title, a description and
// the command's shortcut; a click queues the command (and opens the
// inspector tab when one is given, 255 none). True when clicked.
bool command_row(std::vector<EditorEffect>& actions, ui_kit::Ui& ui, EditorCommand command, const std::string& title,
                 const std::string& description, Color icon_colour, std::uint8_t tab = 255);
// The Add menu's rows under their headings.
bool body(std::vector<EditorEffect>& actions, ui_kit::Ui& ui, const EditorState& s);

}  // namespace palvoro::timeline::add_menu

namespace palvoro::timeline {
struct TimelineView;
// The timeline options menu: editing toggles, the range commands, every
// track. True when an item was chosen.
bool timeline_options_menu(TimelineView& view, ui_kit::Ui& ui, const EditorState& s, std::vector<EditorEffect>& effects);
// One zoom step of the timeline commands (1.6 in, 0.625 out), anchored at
// the playhead when it shows, else at the middle of the lanes.
void zoom_timeline_by(Viewport& vp, double factor, double playhead_ms);
}  // namespace palvoro::timeline

namespace palvoro::timeline::clip_menu {

// The speeds a clip's speed row offers as presets, slowest first.
inline constexpr double kSpeeds[] = {0.5, 1, 1.5, 2, 3, 4};

// The clip's speed row under the menu's "Speed" heading: a slider with a
// value box over the speed shown (0.1× to 24×) and the presets. A speed set
// there applies to every selected clip when the clicked one is among them,
// else to it alone, as one undo step. True when a preset was chosen (the
// menu closes; a slider moved keeps it open).
bool speed_row(ui_kit::Ui& ui, double current_speed, EditorState& editor, std::size_t clip_index);

// A clip's menu: split and hold at the playhead, its speed, merging,
// trimming, deleting, moving it one place, and swapping its part for another
// take. True when an item was chosen.
bool body(ui_kit::Ui& menu, LaneCtx& ctx, const PlacedSlice& clip);

}  // namespace palvoro::timeline::clip_menu
