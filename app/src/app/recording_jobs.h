#pragma once
// The slow ends of a recording, run on worker threads: finishing the
// recorder and making a project of what it wrote, or throwing a take away.
// Nothing here touches the application object: the application's window
// jobs run these and take in what they return.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/src/settings/settings.h"
#include "base/src/error.h"
#include "recorder/src/recorder.h"

namespace palvoro::app {

// The one answer of the worker that starts the recorder: the handle, or the
// error text with its whole chain.
using StartResult = std::variant<RecorderHandle, std::string>;

// What the finishing job reports on its way (at most once: the recording is
// complete), then how it ended.
struct FinishProgress {
  std::uint8_t step = 1;
};
struct ProjectMade {
  std::filesystem::path folder;
  // Said to the person with the project: the take dropped frames.
  std::optional<std::string> dropped_frames;
};
struct FinishFailed {
  std::string text;
};
using FinishOutcome = std::variant<ProjectMade, FinishFailed>;

// A project folder is its recording folder with the extension "palvoro":
// "Demo 1" becomes "Demo 1.palvoro", "Demo.take" becomes "Demo.palvoro".
std::filesystem::path project_folder_for(const std::filesystem::path& recording);

// A new recording folder in `output_dir`, named from the local time
// ("Recording 2026-12-18 at 11-20-05", with " 2", " 3"... when taken),
// created for the owner.
Result<std::filesystem::path> make_recording_folder(const std::filesystem::path& output_dir);

// Makes and saves the project of a recording folder: one slice over the
// recording (one per take), automatic zooms when the settings ask for them,
// the recorded markers. The takes of `thrown_away` (sessions a restart threw
// away) are left out of the video. Fails when the project folder exists
// already.
Result<std::filesystem::path> project_from_recording(const std::filesystem::path& recording,
                                                     const settings::Settings& settings,
                                                     const std::vector<std::uint64_t>& thrown_away = {});

// Finishes the recorder and makes the project; `progress` is told once the
// recording is complete. A recorder that fails while finishing but wrote a
// take still gives a project (the failure goes to the log).
std::variant<std::filesystem::path, std::string> finish_into_project(RecorderHandle handle,
                                                                     const std::filesystem::path& folder,
                                                                     const settings::Settings& settings,
                                                                     const std::function<void()>& progress);

// Deletes a recording folder with everything in it; failures are ignored.
void remove_recording_folder(const std::filesystem::path& folder);

// True when the folder's metadata reads and lists at least one take.
bool has_recorded_session(const std::filesystem::path& folder);

}  // namespace palvoro::app
