#pragma once
// The home screen: a top bar with the ways to start, the projects as a grid
// of cards with search and multi-selection, the Trash confirmation, and the
// background work that fills the cards in. Drawn once per frame by its host
// (the main window while no project is shown, the editor frame while no
// project is open); what the host must do comes back as one `HomeAction`.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/window_jobs.h"
#include "editor/src/projects/projects.h"
#include "editor/src/common/agent_button.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::home {

struct HomeAction {
  enum class Kind : std::uint8_t {
    None = 255,
    Open = 0,
    OpenOther = 1,
    NewRecording = 2,
    NewBlank = 3,
    Reveal = 4,
    SendFeedback = 5,
    AgentButton = 6,
    ShowMenu = 7,
    OpenSettings = 8,
    ImportVideo = 9,  // the host's file chooser for a video to make a project of
    NewFromPdf = 10,  // the host's file chooser for a PDF to make slides of
    ExportRaw = 11,   // the host's folder chooser for where `path`'s raw recording files go
  };
  Kind kind = Kind::None;
  fs::path path;
  ui_kit::Rect rect;
  explicit operator bool() const { return kind != Kind::None; }
};

// A thumbnail as the worker hands it over: straight RGBA, rows top first.
struct ThumbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct ThumbMessage {
  enum class Kind : std::uint8_t { Info, Thumbnail } kind = Kind::Info;
  fs::path path;
  ProjectCardInfo info;
  ThumbImage image;
};

// What a finished job reports: one toast, and the projects whose look changed.
// Paths as map keys, ordered by their text (cheaper than by components;
// the listed paths are normal already).
struct PathLess {
  bool operator()(const fs::path& a, const fs::path& b) const { return a.native() < b.native(); }
};

struct JobOutcome {
  std::string title;
  std::optional<std::string> detail;
  ui_kit::feedback::Tone tone = ui_kit::feedback::Tone::Success;
  double seconds = 4.5;
  std::vector<fs::path> changed;
};

// A job on the person's projects (a preset applied, a ZIP, raw files
// written): it owns what it works on, and neither the screen's going nor the
// quit stops it; the quit waits for its end.
struct HomeJob {
  std::string label;
  WindowJob job;
};

// Everything the home screen keeps between frames. Owned by the host and
// touched on the UI thread only.
struct HomeState {
  HomeState() = default;
  HomeState(const HomeState&) = delete;
  HomeState& operator=(const HomeState&) = delete;
  ~HomeState();

  // Wakes the host's window from another thread (a worker's result is in).
  std::function<void()> wake;

  std::string search;
  std::vector<fs::path> selection;
  // The project the person moved toward on the last frame (its card under
  // the pointer or holding the keyboard's focus), if any: what they most
  // likely open next.
  std::optional<fs::path> approached;
  std::optional<fs::path> anchor;
  std::vector<HomeJob> jobs;
  // What the host says while a project is being read to open (set by the
  // host each frame): shown as the work under way, before the jobs'.
  std::optional<std::string> opening;
  // The jobs' set (made with the first, with `wake`) and the outcomes that
  // came, in the order their jobs ended.
  std::unique_ptr<WindowJobs> job_set;
  std::shared_ptr<std::vector<JobOutcome>> outcomes = std::make_shared<std::vector<JobOutcome>>();

  std::optional<std::vector<fs::path>> pending_trash;
  // The host asked where a project's raw files go and has not answered.
  std::optional<fs::path> pending_raw_export;
  // A preset chosen for projects, waiting for its confirmation.
  struct PendingPreset {
    std::string name;
    std::vector<fs::path> projects;
  };
  std::optional<PendingPreset> pending_preset;
  // The presets folder as last looked up (none: no folder), when, and
  // whether it is held fixed (tests).
  std::optional<fs::path> presets_folder;
  std::optional<double> presets_looked_up_at;
  bool presets_pinned = false;
  std::optional<std::vector<TrashEntry>> trash_analysis;
  bool also_move_recordings = false;
  bool choice_initialised = false;

  std::map<fs::path, ProjectCardInfo, PathLess> card_infos;
  std::map<fs::path, ui_kit::Id, PathLess> thumbnails;  // the host's picture of each project
  std::set<fs::path, PathLess> requested;
  // When each requested project's files were last changed, as the request
  // saw them: a project saved since (in the editor, by an agent) is read
  // again. Looked at once a second at most.
  std::map<fs::path, std::optional<fs::file_time_type>, PathLess> requested_stamps;
  std::chrono::steady_clock::time_point stamps_checked{};

  // The card details and thumbnails, read by the job "home-thumbnails" one
  // batch of the projects asked for at a time (the details of the batch
  // first, then its pictures), in a set made with `wake`; the projects asked
  // for meanwhile wait for the next batch. What it reports waits in
  // `arrived` for the frames. Let go, it stops between projects, and a
  // thumbnail being drawn stops at its next step; it owns what it reads and
  // draws, and ends behind the window.
  std::unique_ptr<WindowJobs> card_jobs;
  WindowJob cards_job;
  std::vector<fs::path> card_requests;
  std::shared_ptr<std::deque<ThumbMessage>> arrived = std::make_shared<std::deque<ThumbMessage>>();
  // While the program quits no card work starts (the cards are asked for
  // again should the quit be called off).
  bool cards_held = false;
  // The secondary button went down this frame (a card's menu opens).
  bool secondary_pressed = false;
  bool secondary_was_down = false;
  // Tests set this to read cards without starting the worker's thumbnails.
  bool render_thumbnails = true;
  // The agents button as the host last handed it over; none draws none.
  std::optional<agent_button::AgentButton> agent;
};

// Replaces the agents button's state (none: the bar shows no button).
inline void set_agent_state(HomeState& state, std::optional<agent_button::AgentButton> button) {
  state.agent = std::move(button);
}

struct HomeOptions {
  float leading_inset = 0;
  bool can_record = true;
  bool show_feedback = true;
  // "Report a problem" in a build that cannot send feedback itself.
  std::string feedback_label = "Send feedback";
  bool show_menu = false;
  // The host can make new projects (blank, from a video, from a PDF).
  bool can_import = false;
  // The window reports files dragged over it: the drop overlay shows.
  bool files_hovering = false;
  // The desktop shows the program's tray icon, where a take starts.
  bool tray = true;
};

// Bakes the faces and icons this screen draws into the host's glyph atlas
// ahead of its first frame (called once the kit is installed), so the
// first frames draw without stopping to rebuild the atlas.
void prepare_fonts(ui_kit::Host& host);

HomeAction draw_home(HomeState& state, ui_kit::Ui& ui, const std::vector<fs::path>& projects,
                     const HomeOptions& options = {});

// ---- pieces, for the tests and the hosts

// Columns and card width of the grid for an available width.
struct GridShape {
  int columns = 1;
  float card_width = 0;
};
GridShape grid_shape(float width);

// The projects whose name (or, before the card's details arrived, whole
// path) holds the trimmed, lower-cased query.
std::vector<fs::path> visible_projects(const HomeState& state, const std::vector<fs::path>& projects);

// A card's subtitle for its details at `now`.
std::optional<std::string> card_subtitle(const ProjectCardInfo& info, fs::file_time_type now);

// The sheet's texts.
std::string trash_title(const std::vector<fs::path>& pending);
// Carries a confirmed Trash request out and returns its one toast.
JobOutcome carry_out_trash(const std::vector<fs::path>& pending, const std::vector<TrashEntry>& analysis,
                           bool also_recordings);

// Requests details for projects not asked for yet, starting the card job
// with those waiting when none runs; nothing while the cards are held.
void request_cards(HomeState& state, const std::vector<fs::path>& projects);
// Tells the card job to end and lets it go, to end behind the window: what
// it has not started is dropped, and a thumbnail it is drawing stops at its
// next step. Called before the program lets go of what the job draws with.
// The cards are asked for again by the next `request_cards`.
void stop_worker(HomeState& state);
// Takes in what the card job reported; thumbnails become pictures of the
// host.
void drain_thumbnails(HomeState& state, ui_kit::Host& host);
// Collects finished jobs, shows their toasts and refreshes changed cards.
void poll_jobs(HomeState& state, ui_kit::Host& host);
// Runs `work` behind the window as a job labelled `label` ("home-projects");
// its outcome is shown by a later `poll_jobs`.
void start_job(HomeState& state, std::string label, std::function<JobOutcome()> work);
// Zips the projects into the ZIP folder and puts the packages on the clipboard.
void start_zip(HomeState& state, std::vector<fs::path> projects);
JobOutcome zip_projects_job(const std::vector<fs::path>& projects);
// Writes the raw recording files of a project (or a bare recording) into a
// new folder inside `destination` and shows it in the file manager.
void start_raw_export(HomeState& state, const fs::path& project, const fs::path& destination);
JobOutcome export_raw_job(const fs::path& recording, const fs::path& destination, const std::string& name);

// A card's picture: the project's own fresh preview, else the cache, made
// when stale. `render` false only reads what is there.
std::optional<ThumbImage> load_thumbnail(const fs::path& project, bool render = true,
                                         const CancelFlag& cancel = CancelFlag());
std::optional<ThumbImage> decode_png(const std::vector<std::uint8_t>& bytes);
// Renders a project's or a recording's thumbnail into `output` as PNG;
// nothing is written once `cancel` is set.
Status render_thumbnail(const fs::path& folder, const fs::path& output, const CancelFlag& cancel = CancelFlag());

}  // namespace palvoro::home
