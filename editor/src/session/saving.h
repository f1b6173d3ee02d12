#pragma once
// The steps that finish every save of the open project, whoever asks for it
// (the person, the autosave, the application at quit, an agent): saving in
// place, now or on the writer's thread, and taking in the outcome of a save
// into a new folder. All run on the UI thread.

#include <filesystem>
#include <functional>
#include <optional>

#include "base/src/error.h"
#include "editor/src/state/project_writer.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::session {

// Saves the open project into its folder through the writer's queue, as
// `save_in_place` does, and waits for the write (checked as every wait is:
// never on the window thread). None: no project is open, or it was never
// saved as a project (nothing is written). Otherwise the folder, or why it
// was not saved (the pre-save hook's error stops the save before the
// project is written). A save brings the editor's saved revision up to
// date and clears the autosave's retries.
std::optional<Result<std::filesystem::path>> save_now(Editor& editor);

// Saves the open project into its folder on the project writer's thread, so
// that a slow disk does not hold the window; `written` runs on that thread
// once the save is on disk or has failed. None: nothing to save in place, as
// for `save_now`; an error: the save was not queued (`written` never runs).
// The project counts as saved once `take_written_saves` takes in the write.
std::optional<Status> save_in_background(Editor& editor, ProjectWriter::Written written);

// Writes the open project into the folder it was just renamed to, as
// `save_in_background` does. Its write taken in says the project was saved
// without moving it to the front of the recent projects: the rename kept
// its place there.
std::optional<Status> save_renamed_in_background(Editor& editor, ProjectWriter::Written written);

// Saves the open project into its folder without holding the window, as an
// explicit save (a key, the menu, an agent) asks for: a save of the same
// edits already on its way answers for this one too, otherwise one is queued
// on the writer's thread after the saves before it. `written` runs on that
// thread once the project is on disk or the write failed; `answer` on the UI
// thread, when `take_written_saves` takes that outcome in. None and errors as
// for `save_in_background` (neither callback then runs).
std::optional<Status> save_in_place(Editor& editor, ProjectWriter::Written written,
                                    std::function<void(const Status&)> answer = {});

// Takes in the saves the writer finished (once a frame, and before an
// agent's call is answered): a save of what the session holds brings the
// saved revision up to date and clears the autosave's retries, as `save_now`
// does; a failed one is logged and left to the autosave.
void take_written_saves(Editor& editor);

// Waits, at the quit or the session's end, until every save asked for is
// written: the open project's and those of projects closed while their
// writes were under way. A wait the window is allowed, as long as those
// saves.
void finish_every_write();

// What follows a save into a new folder.
struct SaveFollowUp {
  // A project to open once the save succeeded.
  std::optional<std::filesystem::path> open;
  // A save nobody waits on: its failure is only logged.
  bool quiet = false;
};

// Takes in a save into a new folder: on success as `save_now` does, then the
// follow-up; a failure leaves the project unsaved and tells the person (a
// toast, 8 s) unless the follow-up is quiet.
void after_save(Editor& editor, const Result<std::filesystem::path>& outcome, const SaveFollowUp& follow_up = {});

// Saves the open project into a new folder (Save As, a first save) without
// holding the window: the project's files are written on the writer's
// thread after the saves before it. Once the write is taken in (or could
// not be queued), `after_save` takes in the outcome with `follow_up`, then
// `then` runs with it, on the UI thread.
void save_as(Editor& editor, const std::filesystem::path& target, SaveFollowUp follow_up = {},
             std::function<void(const Result<std::filesystem::path>&)> then = {});

}  // namespace palvoro::session
