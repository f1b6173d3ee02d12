#pragma once
// The application's quick exports, on the UI thread: the current one (the
// project whose panel shows) and the further ones whose jobs still run
// after a newer recording took the panel. It prepares a project's quick
// export after a recording, starts, cancels and watches jobs, carries out
// the panel's actions, and tells the application what it needs to do once
// a frame (a notice for the launcher, drawing attention, opening the
// project in the editor).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/src/native/actions.h"
#include "app/src/quick_export/export_panel.h"
#include "app/src/quick_export/job.h"
#include "compositor/src/export/export_settings.h"

namespace palvoro::quick_export {

struct LastResult {
  std::filesystem::path path;
  std::vector<std::string> notes;
  bool copied = false;
};

struct QuickExportState {
  exporting::ExportSettings request;
  std::optional<double> fraction;
  std::optional<QuickExportJob> job;  // present while the job runs
  std::filesystem::path project_folder;
  std::optional<LastResult> last;
  std::optional<ExportPanel> panel;

  bool running() const { return job.has_value(); }
};

// Where a quick export asked for by a link goes.
enum class Route : std::uint8_t { Editor, Start, Busy, Reuse };
struct PanelStatusForRoute {
  std::filesystem::path project_folder;
  bool running = false;
  bool panel_shown = false;
};
Route route(const std::filesystem::path& target, const std::optional<std::filesystem::path>& editor_project,
            const std::optional<PanelStatusForRoute>& current);

// Whether two paths name the same folder, component by component (repeated
// and trailing separators do not count).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// What a frame of quick exports asks of the application.
struct Requests {
  std::optional<std::string> launcher_notice;  // a further export failed
  bool attention = false;                      // an export ended well: draw attention when not in front
  std::optional<std::filesystem::path> open_project;  // "Edit": open this project in the editor
};

class QuickExports {
 public:
  struct Hooks {
    actions::Wake repaint;  // wakes the UI from the workers
    // Shows a file selected in the file manager (the desktop's by default).
    std::function<void(const std::filesystem::path&)> reveal;
    // The settings file the request comes from (`settings_path()` by default).
    std::optional<std::filesystem::path> settings_file;
    // Where the panel goes (the display under the pointer by default).
    std::function<Display()> display;
  };

  QuickExports();
  explicit QuickExports(Hooks hooks);
  // Cancels every job, which stops at its next frame behind the window.
  ~QuickExports();
  QuickExports(const QuickExports&) = delete;
  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  QuickExports& operator=(const QuickExports&) = delete;

  // A recording became this project: the current quick export makes way
  // (one still running is watched on without its panel), and the project
  // gets a fresh state and its panel, shown without taking the focus.
  void open_after_recording(const std::filesystem::path& project_folder);

  // Starts the current state's job into `output_dir`/"Exports" unless one
  // runs. A thread that cannot be started shows on the panel.
  void start(bool copy, const std::filesystem::path& output_dir);

  // The panel's actions (quick export, cancel, open, reveal, dismiss); false
  // for any other action.
  bool handle(const actions::Action& action, const std::filesystem::path& output_dir, Requests& out);

  // Once a frame: the further jobs, then the current one.
  Requests poll();

  // Sets the cancel flag of every job (at exit); true when any ran.
  bool cancel_all();
  // Cancels every job (each removes its partial file on its way out,
  // behind the window) and drops every state with its panel.
  void shut_down();

  // Whether any job runs.
  bool busy() const;
  // The fraction of the first running job that reported one (the taskbar's).
  std::optional<double> fraction() const;

  const std::optional<QuickExportState>& current() const { return current_; }
  const std::vector<QuickExportState>& further() const { return further_; }
  std::optional<PanelStatusForRoute> route_status() const;

 private:
  // What the job's answers found: nothing yet, or its outcome.
  std::optional<Outcome> drain(QuickExportState& state);
  // The state whose running job is `id`; none once it was let go of.
  QuickExportState* state_of(std::uint64_t id);
  // A step or a frame count the job reported, on its panel.
  static void show_progress(QuickExportState& state, QuickExportMsg report);
  void reveal(const std::filesystem::path& path) const;

  Hooks hooks_;
  std::uint64_t last_job_ = 0;
  std::optional<QuickExportState> current_;
  std::vector<QuickExportState> further_;
};

// The UI thread's own instance, for the application core: the hook after a
// recording, the per-frame poll, the panel's actions and the exit.
QuickExports& on_ui_thread();
inline void offer(const std::filesystem::path& project_folder) {
  on_ui_thread().open_after_recording(project_folder);
}

}  // namespace palvoro::quick_export
