#include "editor/src/timeline/block_popovers.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/commands/catalogue.h"
#include "editor/src/sidebar/selection.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/src/timeline/lanes.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"

namespace palvoro::timeline::blocks {
namespace {

ui_kit::menu::MenuItem command_row(CommandTag tag, std::string label) {
  const CommandInfo info = commands::describe(EditorCommand::of(tag));
  ui_kit::menu::MenuItem item(std::move(label));
  item.icon = std::string(info.icon);
  item.shortcut = info.shortcut;
  return item;
}

const ZoomItem* find_zoom(const EditorState& s, std::uint64_t id) {
  for (const ZoomItem& z : s.project.zooms)
    if (z.id == id) return &z;
  return nullptr;
}

}  // namespace

std::string level_text(double level) { return fmt::format("{:.1f}\xC3\x97", level); }

bool zoom_popover(ui_kit::Ui& ui, EditorState& s, std::uint64_t zoom_id, std::vector<EditorEffect>& actions) {
  const ZoomItem* found = find_zoom(s, zoom_id);
  if (!found) return false;
  const ZoomItem zoom = *found;
  using ui_kit::menu::MenuItem;
  ui.allocate({180, 0});
  ui.set_spacing({0, 0});
  ui_kit::menu::heading(ui, "Zoom level");
  bool level_chosen = false;
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Start, [&](ui_kit::Ui& row) {
    row.set_spacing({4, 4});
    for (const double level : kZoomLevels) {
      auto button = ui_kit::KitButton(level_text(level))
                        .with_size(ui_kit::ButtonSize::Small)
                        .with_selected(std::abs(zoom.level - level) < 0.05);
      if (!ui_kit::button_ui(row, std::move(button)).clicked) continue;
      // The level goes to every zoom the selection names.
      for (const std::uint64_t id : edits::target_zoom_ids(s)) selection::set_zoom_level(s, id, level);
      if (!s.journal.group_open()) s.seal();
      level_chosen = true;
    }
  }, "zoom-levels");
  if (level_chosen) return true;

  if (!zoom.slide) {
    ui_kit::separator(ui);
    ui_kit::menu::heading(ui, "Follows");
    struct Mode {
      const char* label;
      ZoomMode mode;
      bool shortcut;
    };
    const Mode modes[] = {{"Clicks", ZoomAuto{}, true},
                          {"Mouse", ZoomFollowMouse{}, false},
                          {"Manual target", ZoomManual{{0.5, 0.5}}, false}};
    for (const Mode& m : modes) {
      MenuItem item(m.label);
      const bool current = zoom.mode.index() == m.mode.index();
      item.check = current ? 1 : 0;
      if (m.shortcut) {
        ui_kit::Shortcut key;
        key.key = ui_kit::Key::A;
        item.shortcut = key;
      }
      if (!ui_kit::menu::item(item, ui).clicked) continue;
      if (!current) edits::set_zoom_mode(s, zoom_id, m.mode);
      return true;
    }
  }

  ui_kit::separator(ui);
  MenuItem instant("Instant (no animation)");
  instant.check = zoom.instant ? 1 : 0;
  if (ui_kit::menu::item(instant, ui).clicked) {
    edits::set_zoom_flags(s, std::span(&zoom_id, 1), zoom.instant ? edits::Switch::Off : edits::Switch::On,
                          edits::Switch::Keep);
    return true;
  }
  MenuItem off("Disabled");
  off.check = zoom.disabled ? 1 : 0;
  if (ui_kit::menu::item(off, ui).clicked) {
    edits::set_zoom_flags(s, std::span(&zoom_id, 1), edits::Switch::Keep,
                          zoom.disabled ? edits::Switch::Off : edits::Switch::On);
    return true;
  }
  auto queue = [&](CommandTag tag) {
    actions.push_back(EditorEffect::run(EditorCommand::of(tag)));
    return true;
  };
  if (!zoom.slide && ui_kit::menu::item(command_row(CommandTag::Loupe, "Glass loupe"), ui).clicked)
    return queue(CommandTag::Loupe);
  if (ui_kit::menu::item(command_row(CommandTag::ApplyZoomToAll, "Apply to all zooms"), ui).clicked)
    return queue(CommandTag::ApplyZoomToAll);
  ui_kit::separator(ui);
  if (ui_kit::menu::item(command_row(CommandTag::Split, "Split at playhead"), ui).clicked) return queue(CommandTag::Split);
  if (ui_kit::menu::item(command_row(CommandTag::DuplicateZoom, "Duplicate"), ui).clicked) {
    (void)edits::duplicate_zoom(s, zoom_id);
    return true;
  }
  MenuItem del = command_row(CommandTag::Delete, "Delete");
  del.danger = true;
  if (ui_kit::menu::item(del, ui).clicked) return queue(CommandTag::Delete);
  return false;
}

BlockLabel zoom_label(const ZoomItem* zoom) {
  if (!zoom) return {};
  BlockLabel out;
  out.title = level_text(zoom->level);
  if (zoom->disabled) {
    out.detail = "Disabled";
    return out;
  }
  std::string detail = zoom->slide                                        ? "On the slide"
                       : std::holds_alternative<ZoomAuto>(zoom->mode)        ? "Follows clicks"
                       : std::holds_alternative<ZoomFollowMouse>(zoom->mode) ? "Follows mouse"
                                                                             : "Manual";
  if (zoom->instant) detail += " \xC2\xB7 instant";
  out.detail = std::move(detail);
  return out;
}

}  // namespace palvoro::timeline::blocks
