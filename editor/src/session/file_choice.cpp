#include "editor/src/session/file_choice.h"

#include "editor/src/choosers/dialogs.h"
#include "editor/src/session/editor.h"
#include "base/src/dirs.h"

namespace palvoro::session {

bool ask(Editor& e, FileChoice choice) {
  if (e.file_choice) return false;
  if (choice.purpose == FileChoicePurpose::SaveAs) e.save_dialog_open = true;
  e.file_choice.emplace(std::move(choice));
  return true;
}

namespace {

// Builds the chooser only when the slot is free, so that a refused request
// never shows a dialog.
template <class Build>
bool ask_with(Editor& e, FileChoicePurpose purpose, Build build, std::optional<EditorCommand> after = std::nullopt) {
  if (e.file_choice) return false;
  FileChoice c{purpose, build(e.wake), after, false, std::nullopt, 0, std::nullopt, {}};
  return ask(e, std::move(c));
}

}  // namespace

namespace {

// Where a chooser for the project's own files opens: beside the project,
// or in the person's videos folder while it has no place yet. A project
// whose folder went away opens at the nearest folder still there, never at
// the top of the file system.
std::filesystem::path beside_project(const Editor& e) {
  if (e.project && e.project->folder && e.project->folder->has_parent_path()) {
    const auto near = dialogs::nearest_existing_folder(e.project->folder->parent_path());
    if (near && near->has_relative_path()) return *near;
  }
  return videos_dir();
}

}  // namespace

bool ask_save_as(Editor& e, std::optional<EditorCommand> after) {
  const std::string name = e.project ? e.project->name() : std::string("Untitled");
  const std::filesystem::path folder = beside_project(e);
  return ask_with(
      e, FileChoicePurpose::SaveAs,
      [&](choosers::Waker w) {
        return dialogs::choose_save_project(std::move(w), name.empty() ? "Untitled" : name, folder);
      },
      after);
}

bool ask_video_to_add(Editor& e) {
  return ask_with(e, FileChoicePurpose::AddVideo, [](choosers::Waker w) { return dialogs::choose_video_to_add(w); });
}

bool ask_video_to_open(Editor& e) {
  return ask_with(e, FileChoicePurpose::OpenPath, [](choosers::Waker w) { return import::choose_video(w); });
}

bool ask_deck_files(Editor& e) {
  return ask_with(e, FileChoicePurpose::DeckFiles, [](choosers::Waker w) { return deck_import::choose_deck_files(w); });
}

bool ask_project_to_open(Editor& e) {
  return ask_with(e, FileChoicePurpose::OpenProject, [](choosers::Waker w) { return dialogs::choose_project(w); });
}

bool ask_captions_file(Editor& e) {
  const std::string name = e.project ? e.project->name() : std::string("Untitled");
  // The chooser opens where the project lies, as the video's export does.
  const std::filesystem::path folder = beside_project(e);
  return ask_with(e, FileChoicePurpose::ExportCaptions, [&](choosers::Waker w) {
    return dialogs::choose_captions_file(w, name.empty() ? "Untitled" : name, folder);
  });
}

bool ask_background_picture(Editor& e) {
  return ask_with(e, FileChoicePurpose::BackgroundPicture, [](choosers::Waker w) { return dialogs::choose_picture(w); });
}

}  // namespace palvoro::session
