/*
 * Draws one strip in which the open project's takes can be muted together, summed up and added to.
 * The takes are read from the project on every call, and the row keeps no state of its own. Muting
 * edits the project at once, while recording is only queued as an effect on the editor.
 */
#include "editor/src/sidebar/voiceover_row.h"

#include "editor/src/state/time_labels.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/voiceover_edits.h"
#include "editor/src/recording/voiceover_buttons.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro::takes_ui {

void voiceover_row(ui_kit::Ui& ui, Editor& e, float width, ui_kit::Color secondary) {
  if (!e.project) return;
  EditorState& s = *e.project;
  const std::vector<VoiceoverTake>& takes = s.project.voiceovers;
  // The allocate after the layout reserves the same 28-high strip in `ui`, so the two sizes must
  // change together.
  ui_kit::Ui row = ui.child(ui_kit::Rect::from_size(ui.cursor(), {width, 28}));
  row.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& r) {
    r.set_spacing({8, 0});
    if (!takes.empty()) {
      const bool all_muted = takes::all_voiceovers_muted(takes);
      auto toggle = ui_kit::KitButton::icon_button(all_muted ? "\uE45A" : "\uE75C",
                                                   std::string(all_muted ? "Unmute " : "Mute ") + "every voiceover take");
      toggle.selected = all_muted;
      toggle.size = ui_kit::ButtonSize::Small;
      if (ui_kit::button_ui(r, std::move(toggle)).clicked) {
        // The ids are gathered first because `takes` refers to the project's own list, which the
        // edit works on. One value goes to every id, so a mix of muted and sounding takes ends up
        // uniform.
        std::vector<std::uint64_t> ids;
        for (const VoiceoverTake& t : takes) ids.push_back(t.id);
        voiceover_lane::set_voiceover_muted(s, ids, !all_muted);
        // While a journal group is open the edit is left unsealed here.
        if (!s.journal.group_open()) s.seal();
      }
      const std::string summary = takes::voiceover_summary(takes);
      const ui_kit::FontChoice font{ui_kit::FontFamily::Proportional, 12};
      const ui_kit::Vec2 size = r.measure_text(summary, font);
      const ui_kit::Rect cell = r.allocate({size.x, 22});
      r.text({cell.min.x, cell.center().y - size.y / 2}, summary, font, secondary);
    }
    auto record = ui_kit::KitButton(takes.empty() ? "Record a voiceover" : "Record")
                      .with_icon("\uE3EE")
                      .with_kind(ui_kit::ButtonKind::Secondary)
                      .with_size(ui_kit::ButtonSize::Large)
                      .with_tooltip("Plays from the playhead after a 3-second countdown; the take lands where you heard it");
    if (ui_kit::button_ui(r, std::move(record)).clicked)
      e.push_effect(EditorEffect::run(EditorCommand::of(CommandTag::RecordVoiceover)));
  }, "voiceover-row");
  (void)ui.allocate({width, 28});
}

}  // namespace palvoro::takes_ui
