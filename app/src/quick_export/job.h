#pragma once
// One quick export: a finished project made into an MP4 without the
// editor, in a job behind the window "quick-export", saved into the
// recordings folder's "Exports" or put on the clipboard as a file. The job
// reports its steps and frames on its way and answers with exactly one
// outcome, after its last report, both on the window thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/src/native/actions.h"
#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/window_jobs.h"
#include "compositor/src/export/export_settings.h"

namespace palvoro::quick_export {

struct QuickExportDone {
  std::filesystem::path path;  // the written MP4; for a copy, the file on the clipboard
  std::vector<std::string> notes;  // the export's remarks, kept with the result, never shown
  bool copied = false;
  bool operator==(const QuickExportDone&) const = default;
};

// The outcome of a job: the result, or one line for the person.
using Outcome = tl::expected<QuickExportDone, std::string>;

// The failure text of a cancelled job.
inline constexpr const char* kCancelled = "Cancelled";

namespace msg {
struct Stage {
  std::string label;
};
struct Frames {
  std::uint64_t done = 0;  // 1..total
  std::uint64_t total = 0;
};
}  // namespace msg
// What a job reports on its way.
using QuickExportMsg = std::variant<msg::Stage, msg::Frames>;

// Where the worker's steps and frames go.
using ProgressSink = std::function<void(QuickExportMsg)>;

// What starting a job hands back. The job owns what it works on and ends by
// itself soon after it was cancelled or answered; nobody waits for it. The
// program's quit cancels it as `cancel` does: it stops at its next frame and
// its partial file goes.
struct QuickExportJob {
  bool copy = false;
  std::uint64_t id = 0;  // the owner's name for it
  // The person's Cancel, the job's stop.
  CancelFlag stop;
  // The job's own set, whose wake is the job's repaint.
  std::unique_ptr<WindowJobs> jobs;
  WindowJob job;
  // What the job answered, once its answer ran.
  std::optional<Outcome> outcome;

  // Stops the export at its next step; it still answers, cancelled.
  void cancel() { stop.cancel(); }
  // On the window thread, once a frame: runs what the job reported since,
  // then its answer once it ended.
  void follow() {
    if (jobs) jobs->answer_ready();
  }
};

// Starts the job "quick-export" for the project. Each of its reports goes to
// `on_report`, and then its outcome to `on_outcome`, on the window thread in
// `QuickExportJob::follow`; each wakes the window with `repaint` first.
// Fails only when the thread cannot be started.
Result<QuickExportJob> start(const std::filesystem::path& project_folder, const exporting::ExportSettings& request,
                             const std::filesystem::path& output_folder, bool copy, actions::Wake repaint,
                             std::function<void(QuickExportMsg)> on_report, std::function<void(Outcome)> on_outcome);

// The thread's work: opens the project, analyses what its camera still
// needs, exports, and names the result. Blocking.
Outcome run(const std::filesystem::path& project_folder, bool copy, const exporting::ExportSettings& request,
            const std::filesystem::path& output_folder, const CancelFlag& cancel, const ProgressSink& progress);

// The file name's base for a project name: "/" and ":" become "-", white
// space is trimmed, and nothing left becomes "Recording".
std::string file_base_name(std::string_view project_name);

struct OutputNames {
  std::filesystem::path final_path;  // the first free "<base>.mp4", "<base> 2.mp4", ...
  std::filesystem::path temp_path;   // ".<stem>.partial.mp4" beside it
};
// Creates the output folder and picks the names; "creating <folder>: <why>".
tl::expected<OutputNames, std::string> output_names(const std::filesystem::path& folder, std::string_view base);

// The export's failure for the person: a full disk (under 100 MB left where
// the folder is) gets its own message, anything else is the text itself.
std::string disk_full_message(const std::filesystem::path& folder, const std::string& error_text);

}  // namespace palvoro::quick_export
