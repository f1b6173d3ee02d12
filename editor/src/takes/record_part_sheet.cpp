/*
 * Carries one request for a new part from the question to the start of the take. The request lives
 * in `Editor::record_part`: filling it opens the sheet, each frame draws from it and writes the
 * toggles back, and emptying it closes the sheet. Confirming copies and clears it, stops playback
 * and then hands the choices to the recording functions.
 */
#include "editor/src/takes/record_part_sheet.h"

#include "editor/src/session/editor.h"
#include "editor/src/takes/part_card.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/takes/parts_panel.h"
#include "editor/src/takes/record_part.h"
#include "editor/src/takes/take_recorder.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/toggle.h"
#include "editor/src/common/gui_memory.h"

namespace palvoro::takes {

using ui_kit::ButtonKind;
using ui_kit::KitButton;
using ui_kit::Ui;
using ui_kit::button_ui;
namespace sheet = ui_kit::sheet;

void ask_record_part(Editor& e) {
  if (!e.project) return;
  // A failed read returns before the request is assigned, so a sheet that is already open keeps
  // its own.
  auto metadata = Metadata::read(e.project->project.recording);
  if (!metadata) return e.push_effect(EditorEffect::error("Couldn’t start recording", metadata.error().to_string()));
  const take_recorder::CaptureFlags flags = take_recorder::capture_flags(*metadata);
  Editor::RecordPartRequest r;
  r.where = edits::record_target(*e.project).kind == PartPlacement::Kind::After
                ? "It goes right after the part at the playhead."
                : "It goes at the end of the video.";
  // `has_camera` and `has_microphone` keep saying what can be offered, while `camera` and
  // `microphone` start equal to them and then follow the toggles.
  r.has_camera = r.camera = flags.camera;
  r.has_microphone = r.microphone = flags.microphone;
  if (metadata->external_device && !metadata->external_device->name.empty()) r.device = metadata->external_device->name;
  // A window or area take records the same part of the screen again.
  r.whole_screen = metadata->sessions.empty() || !metadata->sessions.back().capture_bounds;
  e.record_part = std::move(r);
}

void confirm_record_part(Editor& e) {
  if (!e.record_part) return;
  // A copy, because the reset that follows destroys the stored request.
  const Editor::RecordPartRequest r = *e.record_part;
  e.record_part.reset();
  if (!e.project || e.take_recorder || e.part_recording) return;
  e.playing = false;
  e.shuttle_speed = 0;
  e.shuttle_accumulator = 0;
  e.stop_at.reset();
  // The narrowest target is tested first: a clip or run request also has `again` set, so the plain
  // `again` test would take it for the whole take.
  if (r.again && r.clip) return takes::record_clip_again(e, *r.clip, r.camera, r.microphone);
  if (r.again && r.run) return takes::record_run_again(e, r.run->first, r.run->second, r.camera, r.microphone);
  if (r.again) return takes::record_part_again(e, *r.again, r.camera, r.microphone);
  takes::record_next_part(e, r.camera, r.microphone);
}

void show_record_part(Editor& e, Ui& ui) {
  if (!e.record_part) return;
  if (!e.project) {
    e.record_part.reset();
    return;
  }
  Editor::RecordPartRequest& r = *e.record_part;
  sheet::Sheet sh = sheet::width(sheet::subtitle(sheet::make("record-part", r.title), r.where), 440);
  enum class Act { None, Record, Cancel };
  auto shown = sheet::show(
      sh, ui,
      [&](Ui& body) {
        // The card is rebuilt from the request each frame; just the two toggles are copied back,
        // so the capture source shown here does not change the request.
        part_card::PartRequest card;
        card.device = r.device;
        card.chosen = r.whole_screen ? part_card::CaptureSource::FullScreen : part_card::CaptureSource::Area;
        card.has_camera = r.has_camera;
        card.has_microphone = r.has_microphone;
        card.camera = r.camera;
        card.microphone = r.microphone;
        part_card::part_card(body, body.max_rect().width(), card);
        r.camera = card.camera;
        r.microphone = card.microphone;
      },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton("Record").with_kind(ButtonKind::Primary).with_icon("\xee\x8f\xae"))  // U+E3EE
                .clicked)
          act = Act::Record;
        if (button_ui(footer, KitButton("Cancel")).clicked) act = Act::Cancel;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  if (act == Act::Cancel || shown.close) {
    e.record_part.reset();
    return;
  }
  // Enter is read only when no button acted and after a cancel has returned, so closing wins over
  // an Enter in the same frame.
  if (act == Act::None && editor_input::take_enter(ui.host())) act = Act::Record;
  if (act == Act::Record) confirm_record_part(e);
}

}  // namespace palvoro::takes
