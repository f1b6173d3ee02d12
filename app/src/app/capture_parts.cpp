// Recording a part: a new take appended to the recording of the open
// project. The checks run before anything opens; a part whose target still
// has to be chosen waits behind the picker.

#include <fmt/format.h>

#include "app/src/app/app.h"
#include "app/src/app/app_log.h"
#include "app/src/app/capture_windows.h"
#include "app/src/app/shell_integration.h"
#include "base/src/log.h"
#include "editor/src/session/editor.h"
#include "editor/src/takes/take_recorder.h"
#include "recording-format/src/metadata.h"

namespace palvoro::app {

std::optional<std::string> part_device_refusal(bool camera, bool microphone,
                                               const std::function<bool(Permission)>& denied,
                                               std::vector<std::uint8_t>& watched) {
  struct Device {
    bool wanted;
    Permission kind;
    const char* name;
  };
  for (const Device& d : {Device{camera, Permission::Camera, "camera"},
                          Device{microphone, Permission::Microphone, "microphone"}}) {
    if (!d.wanted || !denied(d.kind)) continue;
    // Asked twice: a device the person has just allowed passes on the
    // second look.
    if (!denied(d.kind)) continue;
    watched.push_back(static_cast<std::uint8_t>(d.kind));
    return fmt::format("Palvoro isn\u2019t allowed to use the {0}. {1} Or turn the {0} off for this part.", d.name,
                       consent::denied_hint(d.kind));
  }
  return std::nullopt;
}

namespace {

// A part after a take of a window or an area records the same part of the
// screen, on the same display, while that display is connected.
std::optional<ChosenTarget> same_part_of_screen(const RecorderConfig& config) {
  const auto* area = std::get_if<capture_target::Area>(&config.capture);
  if (!area) return std::nullopt;
  for (const Display& d : panel::displays()) {
    if (d.id != config.display_id) continue;
    ChosenTarget t;
    t.capture = *area;
    t.display_id = d.id;
    return t;
  }
  return std::nullopt;
}

}  // namespace

void App::record_handed_part() {
  palvoro::Editor* editor = editor_ ? editor_->editor() : nullptr;
  if (!editor || !editor->handed_part) return;
  const palvoro::Editor::HandedPart handed = *std::exchange(editor->handed_part, std::nullopt);
  PartAsk ask;
  ask.folder = handed.folder;
  ask.retake_of = handed.retake_of;
  ask.camera = handed.camera;
  ask.microphone = handed.microphone;
  ask.joins = PartJoin{handed.place, handed.first_new_session};
  (void)record_part(ask);
}

std::optional<std::string> App::refuse_part(std::string message) {
  push_toast(4, "Couldn\u2019t record the part", message, 8.0);
  return message;
}

std::optional<std::string> App::record_part(const PartAsk& ask) {
  if (!std::holds_alternative<rec::Idle>(recording_)) return refuse_part("A recording is already running.");
  auto metadata = Metadata::read(ask.folder);
  if (!metadata) return refuse_part(metadata.error().to_string());
  if (!ask.picked) {
    if (auto refusal = part_device_refusal(ask.camera, ask.microphone, consent::is_denied, watched_permissions_))
      return refuse_part(*refusal);
  }

  // The take records what the recording records: its frame rate and codec,
  // and the computer's sound when an earlier take had it; the camera and
  // microphone as asked, on the person's chosen devices.
  RecorderConfig config = take_recorder::build_config(ask.folder, *metadata, CaptureChoices::read(ask.folder),
                                                      {settings_.microphone_id, settings_.camera_id},
                                                      ask.retake_of, ask.camera, ask.microphone);
  ChosenTarget target;
  const std::optional<ChosenTarget> same_screen = ask.picked ? std::nullopt : same_part_of_screen(config);
  if (metadata->external_device && metadata->external_device->device_id) {
    target.capture = capture_target::Device{*metadata->external_device->device_id};
    target.display_id = panel::display_under_cursor().id;
  } else if (ask.picked) {
    target = *ask.picked;
  } else if (same_screen) {
    target = *same_screen;
  } else if (ask.kind == settings::TargetKind::display && panel::displays().size() <= 1) {
    target.display_id = panel::display_under_cursor().id;
  } else if (ask.kind == settings::TargetKind::window && desktop_picks_windows()) {
    target = window_picked_by_desktop();
  } else {
    step_aside_for_take();
    capture_->held_part = ask;
    open_target_picker(ask.kind, false);
    std::get<rec::Choosing>(recording_).part = PartRequest{ask.folder, ask.retake_of};
    return std::nullopt;
  }

  part_folder_ = ask.folder;
  capture_->person_part = ask.joins;
  // The editor holds back what would change the project under the person's
  // take (a rename, drops, another part, agents' edits) until it ends.
  if (palvoro::Editor* editor = editor_ ? editor_->editor() : nullptr;
      ask.joins && editor && editor->project && editor->project->project.recording == ask.folder)
    editor->part_recording = true;
  recorder_message_.reset();
  stopped_early_.reset();
  PartAsk take = ask;
  take.picked = target;
  take.config = std::move(config);
  // The window steps aside as for any take (minimised, or withdrawn where
  // the desktop's dialog picks the window) and comes back when it ends.
  start_recording_of(target, &take);
  return std::nullopt;
}

}  // namespace palvoro::app
