#include "editor/src/takes/parts_panel.h"

#include <algorithm>

#include "editor/src/session/editor.h"
#include "editor/src/cells/blocks.h"
#include "editor/src/state/edits/take_edits.h"
#include "project/src/takes.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::takes {

using ui_kit::Rect;
using ui_kit::Ui;

namespace {

bool panel_button(Ui& ui, Rect r, ui_kit::KitButton button) {
  Ui cell = ui.child(r);
  return ui_kit::button_ui(cell, std::move(button).with_full_width(true)).clicked;
}

}  // namespace

void parts_panel(Editor& e, takes_ui::TakesUiState& state, Ui& ui) {
  if (!e.project) return;
  const Rect area = ui.max_rect();
  const float l = area.min.x, t = area.min.y, r = area.max.x;
  const float c = t + 30;

  // There is no slide preview flow to hide the "Slide" button for, so it
  // always shows; "Record next part" keeps its width either way.
  const Rect slide{{r - 14 - 86, c - 16}, {r - 14, c + 16}};
  if (panel_button(ui, slide,
                   ui_kit::KitButton("Slide")
                       .with_icon("\uE3D4")
                       .with_tooltip("Preview a slide, then choose where to insert it (\u21e7T)")))
    e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::AddSlide)));

  const bool at_end = edits::record_target(*e.project).kind == PartPlacement::Kind::End;
  const Rect record{{l + 14, c - 16}, {std::max(l + 14, r - 14 - 86 - 8), c + 16}};
  if (panel_button(ui, record,
                   ui_kit::KitButton("Record next part")
                       .with_kind(ui_kit::ButtonKind::Primary)
                       .with_icon("\uE3EE")
                       .with_tooltip(at_end ? "Record a new part at the end of the video"
                                            : "Record a new part right after the part at the playhead")))
    e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RecordTake)));

  ui.line({l, t + 59.5f}, {r, t + 59.5f}, 1, ui_kit::theme(ui).hairline);
  inspector::scroll_area(ui, {{l, t + 60}, area.max}, "parts-list", [&](Ui& list) {
    const Rect inner = list.max_rect();
    Ui framed = list.child({{inner.min.x + 12, inner.min.y + 10}, {inner.max.x - 12, inner.max.y}});
    takes_ui::takes_strip(e, state, framed);
    list.allocate({inner.width(), 10 + framed.used().height()});
  });
}

void parts_tab(Editor& e, Ui& ui) {
  if (!e.project) return;
  struct Kept {
    std::uint64_t session = 0;
    takes_ui::TakesUiState strip;
  };
  Kept& kept = ui.host().get_or<Kept>(ui_kit::make_id("parts-tab-state", 0), Kept{});
  const std::uint64_t session = reinterpret_cast<std::uintptr_t>(&*e.project) ^ e.project->session_number;
  if (kept.session != session) kept = Kept{session, {}};
  parts_panel(e, kept.strip, ui);
}

}  // namespace palvoro::takes
