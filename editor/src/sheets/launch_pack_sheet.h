#pragma once
// The launch pack sheet: the person picks which of the seven publishing
// files to make from the open edit (full demo, short cut, vertical clip,
// README GIF, thumbnail, chapters, captions), sees what the edit's plan
// found worth fixing first, and makes them in one run on the thread
// "launch-pack" into "<name> - Launch pack" beside the project. The sheet
// value lives for the editor session, so the choice survives reopening.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/latest_job.h"
#include "base/src/window_jobs.h"
#include "compositor/src/export/launch_pack.h"
#include "editor/src/sheets/export_texts.h"
#include "project/src/launch/plan.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::launch_pack {

using Skipped = std::vector<std::pair<Output, std::string>>;

// The run's end: the outcome of every output tried, a cancellation, or the
// failure text with its causes.
struct Finished {
  std::variant<std::vector<launch::LaunchOutcome>, launch::LaunchCancelled, std::string> result;
};
// What a run reports while it goes; its end is the job's answer.
using LaunchMessage = launch::LaunchProgress;

namespace state {
struct Closed {};
struct Form {};
struct Running {
  // Where the job's reports wait, in the order sent, for the sheet's next
  // frame.
  std::shared_ptr<std::vector<LaunchMessage>> reports = std::make_shared<std::vector<LaunchMessage>>();
  std::filesystem::path folder;
  Skipped skipped;
  std::chrono::steady_clock::time_point started;
  std::optional<launch::LaunchProgress> progress;  // none until the writer reported
  // The whole pack's pace so far, in thousandths of it, for its time left.
  export_progress::PaceHistory pace;
  CancelFlag cancel;
  bool cancelling = false;
  // It owns what it works on: let go, it is told to stop and ends behind
  // the window, its end dropped.
  WindowJob job;
  // Where the job's answer puts the run's end, for the sheet's next frame.
  std::shared_ptr<std::optional<Finished>> outcome = std::make_shared<std::optional<Finished>>();
};
struct Done {
  std::filesystem::path folder;
  std::vector<launch::LaunchOutcome> made;
  Skipped skipped;
  double elapsed = 0;  // seconds
};
struct Failed {
  std::string message;
};
}  // namespace state
using LaunchPackState = std::variant<state::Closed, state::Form, state::Running, state::Done, state::Failed>;

// Better chapter titles from their transcript excerpts, one per entry, or
// none. This build has no model for them, so the default answers none.
using ChapterTitler =
    std::function<std::optional<std::vector<std::string>>(const std::vector<std::pair<std::size_t, std::string>>&)>;
std::optional<std::vector<std::string>> chapter_titles(const std::vector<std::pair<std::size_t, std::string>>& excerpts);

struct LaunchPackSheet {
  LaunchPackState state = state::Closed{};
  std::optional<LaunchPlan> plan;
  std::uint64_t plan_revision = 0;
  std::set<std::uint8_t> outputs{0, 1, 2, 3, 4, 5, 6};

  // The chapter-title job of the cached plan ("chapter-titles"): its titles,
  // none when it found none. A newer plan drops it.
  ChapterTitler titler = chapter_titles;
  LatestJob<std::vector<std::string>> titles_job;
  std::vector<std::size_t> title_indices;
  std::uint64_t titles_request_revision = 0;
  bool titles_applied = false;
  std::uint64_t titles_revision = 0;

  // The runs' jobs; made with the first, with the sheet's wake.
  std::unique_ptr<WindowJobs> run_jobs;
  // Wakes the UI from the worker threads.
  std::function<void()> wake;

  // To the form, dropping a finished run's sheet; nothing while running.
  void open();
  // Closed; nothing while running.
  void close();
  bool is_closed() const { return std::holds_alternative<state::Closed>(state); }
  bool running() const { return std::holds_alternative<state::Running>(state); }

  // The plan of the edit as it is now, made again only after an edit.
  const LaunchPlan& plan_for(EditorState& editor);
  // Takes the chapter-title answer when it came.
  void poll_titles(ui_kit::Host& host, const EditorState& editor);
};

// What every cache of the sheet compares against: moves with each project
// and transcript change.
std::uint64_t edit_counter(const EditorState& editor);

// "<parent of the project folder>/<name> - Launch pack", else beside the
// recording folder, else relative to the working folder.
std::filesystem::path default_folder(const EditorState& editor);
// What the launch planner reads of the open project and its scene (which
// must outlive the planning).
launch::LaunchContext planning_context(const EditorState& editor, const Scene& scene);

// Draws the sheet of the state and acts on it. Returns the pack folder in
// the frame a run completed.
std::optional<std::filesystem::path> show(LaunchPackSheet& sheet, ui_kit::Ui& ui, Editor& editor);

// Starts a run of the chosen outputs: Running, or Failed when it could not
// start.
void start_run(LaunchPackSheet& sheet, Editor& editor);

// The job's work, blocking: every job in order, then the run's end. A
// cancelled run leaves no folder it made itself.
Finished run_worker(std::vector<launch::LaunchJob> jobs, const std::function<void(LaunchMessage)>& send,
                const CancelFlag& cancel);

// The writer's progress callback: a report within 50 ms of the last one sent
// is dropped, unless it ends an output.
std::function<void(const launch::LaunchProgress&)> report_progress(std::function<void(LaunchMessage)> send);

// Texts of the sheet's rows.
std::string_view output_name(Output output);
std::string_view output_description(Output output);
// The status of an output's row and whether it can be made.
struct OutputStatus {
  std::string text;
  bool available = false;
};
OutputStatus output_status(const LaunchPlan& plan, Output output, bool has_transcript);
// "Saves to <parent> / <name>".
std::string saves_to_text(const std::filesystem::path& folder);

}  // namespace palvoro::launch_pack
