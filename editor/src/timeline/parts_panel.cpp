#include "editor/src/timeline/parts_panel.h"

#include "editor/src/frame/editor.h"
#include "editor/src/inspector/blocks.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/takes/takes_strip.h"
#include "editor/src/timeline/lanes.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::parts_panel {

using ui_kit::Rect;

std::string record_tip(const EditorState& s) {
  return edits::record_target(s).kind == PartPlacement::Kind::End ? "Record a new part at the end of the video"
                                                                   : "Record a new part right after the part at the playhead";
}

void show(Editor& e, ui_kit::Ui& ui, Rect rect) {
  if (!e.project) return;
  const EditorState& s = *e.project;
  const float c = rect.min.y + 30;
  const float slide_left = rect.max.x - 14 - 86;
  if (!s.slice_preview) {
    ui_kit::Ui area = ui.child({{slide_left, c - 16}, {rect.max.x - 14, c + 16}});
    if (ui_kit::button_ui(area, ui_kit::KitButton("Slide")
                                    .with_icon(timeline::glyph(0xE3D4))
                                    .with_kind(ui_kit::ButtonKind::Secondary)
                                    .with_full_width(true)
                                    .with_tooltip("Preview a slide, then choose where to insert it (\xE2\x87\xA7T)"))
            .clicked)
      e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::AddSlide)));
  }
  // The record button keeps its width when the slide button is hidden.
  ui_kit::Ui area = ui.child({{rect.min.x + 14, c - 16}, {slide_left - 8, c + 16}});
  if (ui_kit::button_ui(area, ui_kit::KitButton("Record next part")
                                  .with_icon(timeline::glyph(0xE3EE))
                                  .with_full_width(true)
                                  .with_tooltip(record_tip(s)))
          .clicked)
    e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RecordTake)));
  ui.line({rect.min.x, rect.min.y + 59.5f}, {rect.max.x, rect.min.y + 59.5f}, 1, ui_kit::theme(ui).hairline);

  ui_kit::Ui below = ui.child({{rect.min.x, rect.min.y + 60}, rect.max});
  inspector::scroll_area(below, below.max_rect(), "parts-list", [&](ui_kit::Ui& list) {
    list.allocate({0, 10});
    ui_kit::Ui framed = list.child({{list.max_rect().min.x + 12, list.cursor().y}, {list.max_rect().max.x - 12, list.max_rect().max.y}});
    auto& state = ui.host().get_or<takes_ui::TakesUiState>(ui.id("parts-strip"), {});
    takes_ui::takes_strip(e, state, framed);
    list.allocate({0, framed.used().height()});
  });
}

}  // namespace palvoro::parts_panel
