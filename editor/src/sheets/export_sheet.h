#pragma once
// The editor's export sheets: the settings sheet from which the open project
// is exported as an MP4 video or a GIF to a file or to the clipboard, or its
// sound alone as an M4A file, the
// quick-export settings sheet, and the progress, done and failed sheets of a
// run. One `ExportSheetState` per editor session; the editor frame calls
// `show` once per frame and commands open the sheets.
//
// A run takes a snapshot of the project (its render scene) on the UI
// thread, renders as the job "export" into hidden staged files, and commits
// them to their final names only when everything succeeded; its progress
// comes as the job's reports, taken in by the sheet every frame, and its
// outcome as the job's answer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/latest_job.h"
#include "base/src/retire.h"
#include "base/src/thread.h"
#include "base/src/window_jobs.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/src/export/size_estimate.h"
#include "editor/src/sheets/demo_sheet.h"
#include "editor/src/sheets/estimate_worker.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/sheets/launch_pack_sheet.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
struct EditorState;
class Scene;
}  // namespace palvoro

namespace palvoro::export_sheet {

using exporting::ExportSettings;

// Where a file export goes when the person picks it: the file chooser the
// owner hands in. `open` starts the chooser with a suggested file; `poll`
// answers none while it is still open, then once the chosen file or, when
// the person cancelled, an empty path.
class DestinationChooser {
 public:
  virtual ~DestinationChooser() = default;
  virtual void open(const std::filesystem::path& suggested) = 0;
  virtual std::optional<std::filesystem::path> poll() = 0;
};

struct ExportDone {
  std::filesystem::path main;
  std::vector<std::filesystem::path> others;
  std::vector<std::string> notes;
  bool copied = false;
};
// The run's answer; the text "cancelled" is a cancellation, not a failure.
using ExportResult = tl::expected<ExportDone, std::string>;
inline constexpr const char* kCancelled = "cancelled";

namespace msg {
struct Progress {
  std::uint64_t done = 0;
  std::uint64_t total = 1;
};
struct Stage {
  std::string text;
  // How much of the stage is done (0..1), for a stage that knows.
  std::optional<double> share;
};
}  // namespace msg
using ExportProgress = std::variant<msg::Progress, msg::Stage>;

// A running export. Dropping it stops its job, which ends behind the window
// (it owns its scene and output) and whose outcome is then let go.
struct RunRecord {
  // Where the job's reports wait, in the order sent, for the sheet's next
  // frame.
  std::shared_ptr<std::vector<ExportProgress>> reports = std::make_shared<std::vector<ExportProgress>>();
  std::filesystem::path output;
  std::optional<std::string> stage;
  std::optional<double> stage_share;
  std::chrono::steady_clock::time_point started;
  // The person's Cancel and the job's stop: a cancelled run still answers,
  // once its partial files are gone.
  CancelFlag cancel;
  std::uint64_t frames_done = 0;
  std::uint64_t frames_total = 1;
  export_progress::PaceHistory pace;
  double length = 0;  // seconds of video
  bool cancelling = false;
  bool to_clipboard = false;
  bool sound = false;  // the sound alone, as M4A: progress counts seconds
  WindowJob job;
  // Where the job's answer puts the outcome, for the sheet's next drain.
  std::shared_ptr<std::optional<ExportResult>> outcome = std::make_shared<std::optional<ExportResult>>();
};

struct DoneRecord {
  std::filesystem::path main;
  std::vector<std::filesystem::path> others;
  std::vector<std::string> notes;
  double elapsed = 0;  // seconds
  std::uint64_t total_bytes = 0;
  double length = 0;
  bool to_clipboard = false;
  bool copied = false;
  bool sound = false;
  bool focused = false;  // its first button took the keyboard as it opened
};

namespace phase {
struct Closed {};
struct Settings {};
struct Failed {
  std::string message;
  bool other_folder = false;  // the file's folder failed: the sheet offers another
};
}  // namespace phase
using ExportPhase = std::variant<phase::Closed, phase::Settings, RunRecord, DoneRecord, phase::Failed>;

// A frame written as a picture: its final path, or the failure text.
using FrameResult = tl::expected<std::filesystem::path, std::string>;
// The frame exports behind the window. Each is the person's output, so the
// quit lets it end; its answer lands in `done`, in the order they ended.
struct FrameJobs {
  std::unique_ptr<WindowJobs> set;  // made with the first export, with the sheet's wake
  std::vector<WindowJob> running;
  std::shared_ptr<std::vector<FrameResult>> done = std::make_shared<std::vector<FrameResult>>();
  bool empty() const { return running.empty() && done->empty(); }
};

struct EstimateCache {
  bool valid = false;
  std::uint64_t key = 0;
  exporting::SizeEstimate estimate;
  // The scene and what was measured of it, kept until the project is edited,
  // so that a change of quality or lossiness only does the sums again.
  std::uint64_t scene_key = 0;
  std::shared_ptr<const Scene> scene;
  exporting::StretchMeasures measures;
  // What a movie's or the GIF optimiser's estimate needs of the recorded
  // screen is measured on a worker, and so are a GIF's frames, written to
  // be weighed. `asked` is the ticket of the answer the sheet waits for (0
  // for none) and `asked_for` its stretch and GIF encoding; any other answer
  // is stale and dropped.
  struct Stretch {
    std::optional<std::pair<double, double>> range;
    std::uint32_t fps = 0;
    std::uint32_t height = 0;
    bool gif = false;
    exporting::Quality quality = exporting::Quality::Social;
    bool optimize = false;
    std::uint8_t lossy = 0;
    bool operator==(const Stretch&) const = default;
  };
  // A measure under way runs to its end (it cannot stop); the newest waits
  // its turn behind it.
  LatestJob<ScreenAnswer, UnderWay::Finishes> worker;
  std::shared_ptr<ScreenProgress> progress = std::make_shared<ScreenProgress>();
  std::uint64_t tickets = 0;
  std::uint64_t asked = 0;
  Stretch asked_for;
  ScreenMeasure measure_screen = export_sheet::measure_screen;
};

struct ExportSheetState {
  ExportSettings mp4;
  ExportSettings gif;
  ExportSettings quick;
  EstimateCache estimate;
  std::optional<ExportSettings> quick_snapshot;  // while the quick-export settings sheet is open
  ExportPhase phase = phase::Closed{};
  std::optional<std::filesystem::path> chosen_output;  // from "Change…", used once
  std::optional<std::filesystem::path> remembered_folder;
  // Set by whoever asks for the next quick export to a file to go into this
  // folder (a link: the recordings folder's exports); used once.
  std::optional<std::filesystem::path> link_folder;
  // Folders that turned out not to take files: never offered again, and the
  // note that says so under "Save to" until another is chosen.
  std::vector<std::filesystem::path> unwritable_folders;
  std::optional<std::string> folder_note;
  std::optional<std::filesystem::path> settings_file;  // export-settings.json
  bool more_options = false;
  bool gif_chosen = false;
  bool sound_chosen = false;  // the sound alone, as M4A (with the MP4 record's range)
  bool range_on = false;
  bool share_requested = false;  // read by the editor frame
  bool demo_requested = false;   // the Format row picked the interactive demo

  launch_pack::LaunchPackSheet launch;
  demo_export::DemoExportSheet demo;

  // Frame exports: the final paths still being written, their jobs, and
  // the "Frame exported" toasts whose Reveal can still be clicked.
  std::vector<std::filesystem::path> frame_paths;
  FrameJobs frame_jobs;
  std::vector<std::pair<std::uint64_t, std::filesystem::path>> reveal_targets;
  // The runs' jobs; made with the first run, with the sheet's wake.
  std::unique_ptr<WindowJobs> run_jobs;

  // What "Change…" in the Save to row opens; none: the row offers no choice.
  std::shared_ptr<DestinationChooser> chooser;
  bool choosing = false;
  // Wakes the UI from the export thread (the window's wake in the program).
  std::function<void()> wake;

  // A fresh state: MP4 at 60 fps and 1080p social quality, GIF at 15 fps,
  // 480 high and studio quality, quick the same as MP4.
  ExportSheetState();
  ExportSheetState(ExportSheetState&&) noexcept = default;
  ExportSheetState& operator=(ExportSheetState&&) noexcept = default;

  // The remembered settings of `path`, each normalised and without a range;
  // a missing or unreadable file keeps the fresh values.
  static ExportSheetState load(const std::filesystem::path& path);
  // Writes the three records (ranges cleared) to the settings file; nothing
  // without one.
  Status remember() const;

  // The record the rows edit and a run uses.
  ExportSettings& effective();
  const ExportSettings& effective() const;
  // An export, demo or launch pack job runs.
  bool busy() const { return std::holds_alternative<RunRecord>(phase) || launch.running() || demo.running(); }
  // A sheet of these is on screen.
  bool any_open() const {
    return !std::holds_alternative<phase::Closed>(phase) || !launch.is_closed() || !demo.is_closed();
  }
};

// Opens the settings sheet on MP4 or GIF; the Range row starts on the
// selection when one longer than 1 ms exists. Ignored while a job runs.
void open(ExportSheetState& s, const EditorState& editor, bool gif);
// Opens the settings sheet on the sound alone (M4A).
void open_sound(ExportSheetState& s, const EditorState& editor);
void open_quick_settings(ExportSheetState& s);
// The launch pack sheet in the export sheet's place; ignored while a job runs.
void open_launch_pack(ExportSheetState& s);

// Writes the frame under the playhead as a PNG beside the project on the
// thread "export-frame"; the sheet's poll shows the toast when it is done.
void start_frame_export(ExportSheetState& s, Editor& editor);
// The thread's work: renders the still into the staged file and moves it to
// the final name (the next free one when another file took it meanwhile).
FrameResult frame_thread_main(const Scene& scene, double seconds, const std::filesystem::path& staged,
                              const std::filesystem::path& final_path);
// The finished frame exports, in the order they ended.
std::vector<FrameResult> take_frame_results(FrameJobs& jobs);
void forget_frame_path(std::vector<std::filesystem::path>& paths, const std::filesystem::path& path);
// Shows the file of a "Frame exported" toast whose Reveal was clicked;
// false when the toast is not one of them (or was already answered).
bool reveal_frame(ExportSheetState& s, std::uint64_t toast);
// Toasts for the frame exports that ended; first thing of every frame.
void poll_frame_exports(ExportSheetState& s, ui_kit::Host& host);

// Whether the project makes any sound: the recording's tracks, voiceover takes,
// narration with its audio, music that plays, or click sounds.
bool has_sound(const EditorState& editor);
// The sound alone is exported (M4A), not a movie or a GIF.
bool sound_only(const ExportSheetState& s);
// About how many bytes an M4A of `seconds` at `bitrate` bits a second takes.
double sound_bytes(std::uint32_t bitrate, double seconds);
// The effective settings as a run uses them: the range applied (not in the
// quick form), normalised.
ExportSettings run_settings(const ExportSheetState& s, const EditorState& editor);

// The time selection in output ms, ordered and clamped to the edit; none
// when it is 1 ms or shorter.
std::optional<std::pair<double, double>> selection_ms(const EditorState& editor);

// The final path of a file export (see the sheet's Save to row).
std::filesystem::path file_output_path(ExportSheetState& s, const EditorState& editor, bool use_chosen);
// What the sheet has measured of the project's picture, when it measured
// the project as it stands (empty otherwise).
exporting::StretchMeasures current_measures(const ExportSheetState& s, const EditorState& editor);

// Starts a run: the output named, free space checked against the lower end
// of the estimate, the scene taken, the job "export" started. Ends in
// Running, or Failed when it could not start.
void start_export(ExportSheetState& s, Editor& editor, bool to_clipboard, bool use_chosen);

// Once per frame: drains a run, draws the sheet of the phase and acts on
// it. Returns the main output of a run whose result arrived this frame.
std::optional<std::filesystem::path> show(ExportSheetState& s, ui_kit::Ui& ui, Editor& editor);

// The job's work, blocking: prepares, renders into staged files and commits
// them. Every report goes to `send`.
ExportResult run_export_job(const Scene& scene, const ExportSettings& settings, const std::filesystem::path& final_path,
                            const std::filesystem::path& staged_path, bool to_clipboard,
                            const std::vector<std::string>& notes, const CancelFlag& cancel,
                            const std::function<void(ExportProgress)>& send);

// The sound-only run's work: the scene's soundtrack (over `range`, output
// seconds) into the staged M4A, then committed to its final name.
ExportResult run_sound_job(const Scene& scene, std::optional<std::pair<double, double>> range,
                           const std::filesystem::path& final_path, const std::filesystem::path& staged_path,
                           const CancelFlag& cancel, const std::function<void(ExportProgress)>& send);

// The progress callback given to the export: at most one report per 50 ms,
// the first and the last frame always.
std::function<void(std::uint64_t index, std::uint64_t count)> frame_reporter(std::function<void(ExportProgress)> send);

// Clipboard exports older than a day (".mp4", ".gif", ".png" exactly) are
// removed from the folder.
void sweep_clipboard_folder(const std::filesystem::path& folder);

}  // namespace palvoro::export_sheet

namespace palvoro::export_prep {
// What the camera still needs before the first frame ("Analyzing the camera…
// k of n"), then "Preparing the audio…" when there was camera work or music
// plays. `share`, when given, hears how much of the camera work is done
// (0..1) as each analysed frame goes by; with `around` (output seconds),
// only the blocks near that moment are analysed, as one picture needs. The
// failure text, "cancelled" when the flag was set (also in the middle of a
// block).
std::optional<std::string> analyze_camera(const Scene& scene, const CancelFlag& cancel,
                                          const std::function<void(std::string)>& report,
                                          const std::function<void(double)>& share = {},
                                          std::optional<double> around = std::nullopt);
}  // namespace palvoro::export_prep
