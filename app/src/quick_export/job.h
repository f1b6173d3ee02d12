#pragma once
// One quick export: a finished project made into an MP4 without the
// editor, in a job behind the window "quick-export", saved into the
// recordings folder's "Exports" or put on the clipboard as a file. The job
// reports its steps and frames over a channel and ends with exactly one
// outcome there.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/src/native/actions.h"
#include "base/src/cancel.h"
#include "base/src/channel.h"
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
struct Finished {
  Outcome outcome;
};
}  // namespace msg
using QuickExportMsg = std::variant<msg::Stage, msg::Frames, msg::Finished>;

// Where the worker's steps and frames go.
using ProgressSink = std::function<void(QuickExportMsg)>;

// What starting a job hands back. The job owns what it works on and ends by
// itself soon after it was cancelled or sent its outcome; nobody waits for
// it. The program's quit cancels it as `cancel` does: it stops at its next
// frame and its partial file goes.
struct QuickExportJob {
  Receiver<QuickExportMsg> messages;
  bool copy = false;
  WindowJob job;
  // Stops the export at its next step; its outcome (cancelled) still comes
  // over `messages`.
  void cancel() { job.drop(); }
};

// Starts the job "quick-export" for the project; each message it sends is
// followed by `repaint`. Fails only when the thread cannot be started.
Result<QuickExportJob> start(const std::filesystem::path& project_folder, const exporting::ExportSettings& request,
                             const std::filesystem::path& output_folder, bool copy, actions::Wake repaint);

// The thread's work: opens the project, analyses what its camera still
// needs, exports, and names the result. Blocking.
Outcome run(const std::filesystem::path& project_folder, bool copy, const exporting::ExportSettings& request,
            const std::filesystem::path& output_folder, const CancelFlag& cancel, const ProgressSink& progress);

// The progress callback a job hands its worker: each message goes on the
// job's channel (a closed channel is ignored), then the UI is woken.
ProgressSink quick_export_progress(Sender<QuickExportMsg> sender, actions::Wake repaint);

// On the UI thread, once a frame: lets the ended jobs go.
void follow_jobs();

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
