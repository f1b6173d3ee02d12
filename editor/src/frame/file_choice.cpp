/*
 * Polls the one pending file choice and, once its dialog has answered, hands the chosen paths to
 * the operation its purpose names. Save-as takes its own path, because a cancelled save still has
 * state to clear and may have to be reported. For the other purposes a cancelled dialog ends
 * without any action. Caption export is a separate function that also returns the path it wrote.
 */
#include "editor/src/frame/file_choice.h"

#include "editor/src/state/edits/style_field_edits.h"

#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "editor/src/commands/guard.h"
#include "editor/src/commands/small_operations.h"
#include "editor/src/session/chosen_media.h"
#include "editor/src/frame/deck_import.h"
#include "editor/src/frame/drops.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/frame/imports.h"
#include "editor/src/session/saving.h"
#include "editor/src/session/project_files.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "compositor/src/pictures/images.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/session/opening.h"

namespace palvoro::frame {

namespace fs = std::filesystem;

namespace {

// `after` is the command that waited for this save. It runs only when the save succeeded, and is
// dropped on a cancelled or failed one. Without it, either of those ends queues a SaveAsUnfinished
// request instead.
void finish_save_as(Editor& e, ui_kit::Host& host, const choosers::ChosenPaths& answer,
                    std::optional<EditorCommand> after) {
  // Cleared before any return, cancelled or not: `autosave` does nothing while this flag is set.
  e.save_dialog_open = false;
  auto chosen = PendingChooser::first(answer);
  const auto unfinished = [&e] {
    e.push_request(EditorRequest{RequestKind::SaveAsUnfinished, std::nullopt, std::nullopt, std::nullopt});
  };
  if (!chosen || !e.project) {
    if (!after) unfinished();
    return;
  }
  // Written behind the window; what was waiting for the save goes on once
  // it is on disk.
  session::save_as(e, *chosen, {}, [&e, &host, after, unfinished](const Result<fs::path>& folder) {
    if (folder && after) return workflow::guard_command(e, host, *after);
    if (!folder && !after) unfinished();
  });
}

}  // namespace

std::optional<fs::path> export_captions(Editor& e, const fs::path& chosen) {
  if (!e.project) return std::nullopt;
  const std::string text = edits::captions_srt(*e.project);
  // No empty file and no "exported" for an edit whose captions all fall in
  // cuts (or were taken away while the dialog was open).
  if (text.empty()) {
    e.toast(ToastLevel::Warning, "Nothing to caption yet", "Transcribe the recording or add narration.");
    return std::nullopt;
  }
  // Worked out only once there is text to write. It can differ from `chosen`, which is why the
  // toast and the return value use `target`.
  const fs::path target = captions_target(chosen);
  if (auto st = fsutil::write_atomic(target, text); !st) {
    e.push_effect(EditorEffect::error("Couldn’t write the subtitles", st.error().to_string()));
    return std::nullopt;
  }
  e.toast(ToastLevel::Success, "Captions exported", target.string(), 3.0);
  return target;
}

void poll_file_choice(Editor& e, ui_kit::Host& host) {
  if (!e.file_choice) return;
  auto answer = e.file_choice->chooser.poll();
  // Two layers of answer: an empty outer one means the dialog is still open, so the choice stays
  // pending for the next frame; an empty inner one means it was cancelled.
  if (!answer) return;
  // Moved out and cleared before acting, so that a choice set by one of the handlers below is not
  // wiped afterwards.
  FileChoice choice = std::move(*e.file_choice);
  e.file_choice.reset();
  // Ahead of the cancel check, since `finish_save_as` has to see a cancelled dialog as well.
  if (choice.purpose == FileChoicePurpose::SaveAs) return finish_save_as(e, host, *answer, choice.after_save);
  // Cancelled, or an answer that names no file: a change of mind.
  if (!*answer || (*answer)->empty()) return;
  const std::vector<fs::path>& paths = **answer;
  const fs::path& first = paths.front();
  switch (choice.purpose) {
    // Handled above; listed so that the switch names this purpose too.
    case FileChoicePurpose::SaveAs:
      return;
    case FileChoicePurpose::OpenProject:
      if (!session::is_openable_folder(first))
        return e.toast(ToastLevel::Warning, "That isn’t a recording", "Choose a .palvoro project or a recording folder.");
      if (e.app_opens_projects) return workflow::open_other_project(e, first);
      return session::open_path(e, first);
    case FileChoicePurpose::OpenPath:
      return session::open_path(e, first);
    case FileChoicePurpose::ExportCaptions:
      (void)export_captions(e, first);
      return;
    case FileChoicePurpose::RawFiles: {
      if (!e.project) return;
      // A project without a folder of its own yet takes its raw files from the recording it was
      // made from.
      const fs::path source = e.project->folder ? *e.project->folder : e.project->project.recording;
      return project_files::export_raw_files(e, source, first, e.project->name());
    }
    case FileChoicePurpose::AddVideo:
      if (!e.project) return;
      if (auto video = editing::add_video_file(e, first)) start_adding_video(e, *video);
      return;
    case FileChoicePurpose::BackgroundPicture:
      return session::take_background_picture(e, first, choice.camera);
    case FileChoicePurpose::DeckFiles:
      if (!e.project) return;
      // The deck takes every chosen path, where the other purposes use the first. `true` asks for
      // recording yourself to open over the pages once they are in, which a dropped deck does not
      // do.
      return start_deck_import(e, paths, true);
    case FileChoicePurpose::SlidePicture:
      return session::take_slide_picture(e, choice, first);
    case FileChoicePurpose::Logo:
      return session::take_logo(e, choice.slide_id, first);
    case FileChoicePurpose::ElementPicture:
      // A new picture element, or the picture of the element named by index.
      if (!e.project || !choice.slide_id) return;
      return slide_elements::take_chosen_picture(
          e, *choice.slide_id, choice.index ? std::optional<std::uint64_t>(*choice.index) : std::nullopt, first);
    case FileChoicePurpose::ItemLogo:
      // A choice that carries no index counts as index 0, here and for the song below.
      return session::take_item_logo(e, choice.index.value_or(0), first);
    case FileChoicePurpose::Song:
      return session::take_song(e, choice.index.value_or(0), first);
  }
}

}  // namespace palvoro::frame
