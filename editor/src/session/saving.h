#pragma once
// The two steps that finish every save of the open project, whoever asks
// for it (the person, the autosave, the application at quit, an agent):
// saving in place, and taking in the outcome of a save into a new folder.
// Both run on the UI thread.

#include <filesystem>
#include <optional>

#include "base/src/error.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::session {

// Saves the open project into its folder. None: no project is open, or it
// was never saved as a project (nothing is written). Otherwise the folder,
// or why it was not saved (the pre-save hook's error stops the save before
// the project is written). A save brings the editor's saved revision up to
// date and clears the autosave's retries.
std::optional<Result<std::filesystem::path>> save_now(Editor& editor);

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

}  // namespace palvoro::session
