/*
 * Draws the context menus for a block lane, the narration lane and a single narration line, and
 * turns the chosen item into work. Edits that need only the state are made on EditorState at once
 * and then closed with seal_step. Speaking, writing and rewording are queued in ctx.actions
 * instead. The returned bool tells the caller that the menu is finished.
 */
#include "editor/src/timeline/lane_menus.h"

#include <algorithm>

#include <fmt/format.h>

#include "editor/src/session/editor.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/presenter_lookup.h"
#include "editor/src/timeline/blocks.h"
#include "editor/src/timeline/lanes.h"
#include "project/src/presenter.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "editor/src/common/texts.h"

namespace palvoro::timeline::lane_menus {
namespace {

using ui_kit::menu::MenuItem;

bool menu_pressed(ui_kit::Ui& menu, const char* label, char32_t icon, bool danger = false) {
  MenuItem item(label);
  item.icon = glyph(icon);
  item.danger = danger;
  return ui_kit::menu::item(item, menu).clicked;
}

bool has_presenter(const EditorState& s) { return s.style.camera.presenter.has_value(); }

}  // namespace

void seal_step(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

std::string add_label(const BlockKind& kind) { return fmt::format("Add {} at playhead", kind.noun); }

bool show(ui_kit::Ui& menu, LaneCtx& ctx, const BlockKind& kind) {
  menu.set_spacing({menu.spacing().x, 0});
  ui_kit::menu::heading(menu, kind.title);
  if (!menu_pressed(menu, add_label(kind).c_str(), 0xE3D4)) return false;
  EditorState& s = ctx.state;
  // The end is capped at the total length: with the playhead at 9000 in a 10000 ms video the new
  // item runs from 9000 to 10000, not to 11000.
  const double start = s.playhead_ms;
  (void)kind.add(s, start, std::min(start + 2000, std::max(ctx.model.total_ms, 0.0)));
  seal_step(s);
  return true;
}

bool narration_lane(ui_kit::Ui& menu, LaneCtx& ctx, double at_ms, ui_kit::Vec2 anchor) {
  ui_kit::menu::heading(menu, "Narration");
  if (menu_pressed(menu, "Write a line here", 0xE3D4)) {
    ctx.actions.push_back(EditorEffect::write_narration(at_ms, anchor));
    return true;
  }
  // The emptiness test comes first, so without narration the item is not even drawn.
  if (!ctx.state.project.narration.empty() &&
      menu_pressed(menu, has_presenter(ctx.state) ? "Speak & present every line" : "Speak every line", 0xE802)) {
    ctx.actions.push_back(EditorEffect::speak_lines({}));
    return true;
  }
  return false;
}

bool narration_line(ui_kit::Ui& menu, LaneCtx& ctx, std::uint64_t line_id, bool has_audio) {
  EditorState& s = ctx.state;
  ui_kit::menu::heading(menu, "Narration line");
  const auto& lines = s.project.narration;
  // The line can vanish while its menu is open. Returning true then ends the menu although nothing
  // was chosen, and no item below acts on a dead id.
  if (std::none_of(lines.begin(), lines.end(), [&](const NarrationClip& c) { return c.id == line_id; })) return true;
  if (menu_pressed(menu, pieces::speak_label(s, line_id, has_audio).c_str(), 0xE802)) {
    ctx.actions.push_back(EditorEffect::speak_lines({line_id}));
    return true;
  }
  if (menu_pressed(menu, "Reword\u2026", 0xE3B4)) {
    ctx.actions.push_back(EditorEffect::reword_narration(line_id));
    return true;
  }
  if (menu_pressed(menu, "Move to the playhead", 0xE05C)) {
    const std::pair<std::uint64_t, double> move{line_id, std::max(s.playhead_ms, 0.0)};
    edits::move_narration_clips(s, std::span(&move, 1));
    seal_step(s);
    return true;
  }
  ui_kit::separator(menu);
  if (menu_pressed(menu, "Delete", 0xE4A6, true)) {
    edits::delete_narration_lines(s, std::span(&line_id, 1));
    seal_step(s);
    // The notice is queued after the step is sealed, so it reports a finished edit.
    ctx.actions.push_back(EditorEffect::edit_notice("Deleted a narration line"));
    return true;
  }
  return false;
}

}  // namespace palvoro::timeline::lane_menus
