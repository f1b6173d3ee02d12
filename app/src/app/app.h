#pragma once
// The application object: everything the program keeps between frames, on
// the UI thread. The loop calls `logic` (the work step) and `ui` (the
// drawing step) once per frame and `on_exit` once at the end; native
// windows and worker threads reach it only through channels that it drains
// here.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "app/src/app/app_log.h"
#include "app/src/app/editor_session.h"
#include "app/src/app/feedback/feedback_client.h"
#include "app/src/app/feedback/feedback_report.h"
#include "app/src/app/input_grant.h"
#include "app/src/app/link.h"
#include "app/src/app/menus.h"
#include "app/src/app/problem.h"
#include "app/src/app/recording_jobs.h"
#include "app/src/app/shell_integration.h"
#include "app/src/app/startup.h"
#include "app/src/app/window_control.h"
#include "app/src/native/actions.h"
#include "app/src/native/menu_model.h"
#include "app/src/quick_export/finishing_panel.h"
#include "app/src/settings/settings.h"
#include "app/src/settings/settings_saver.h"
#include "editor/src/session/import_job.h"
#include "editor/src/projects/projects.h"
#include "app/src/ui/onboarding/onboarding.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "base/src/channel.h"
#include "base/src/kept_answer.h"
#include "base/src/latest_job.h"
#include "base/src/retire.h"
#include "base/src/thread.h"
#include "base/src/window_jobs.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
class TourPlayer;
struct EditorRequest;
}
namespace palvoro::agents {
class Bridge;
class Host;
}  // namespace palvoro::agents

namespace palvoro::updater {
class Updater;
struct StartInputs;
enum class UpdatesOff : std::uint8_t;
}  // namespace palvoro::updater

namespace palvoro::app {

struct DeviceCheck;
class Taskbar;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct CaptureWindows;
struct ChosenTarget;
struct PartAsk;

// ---- screens

enum class ScreenKind : std::uint8_t { Onboarding, Hidden, Settings, Projects, Editor };

// What the main window shows, with the state of the guide or the settings
// screen when it shows one of them.
struct Screen {
  ScreenKind kind = ScreenKind::Hidden;
  palvoro::onboarding::OnboardingState guide;  // `Onboarding`
  settings_view::SettingsView settings;        // `Settings`
  static Screen of(ScreenKind kind) { return Screen{kind, {}, {}}; }
  static Screen of_guide(palvoro::onboarding::OnboardingState guide) {
    return Screen{ScreenKind::Onboarding, std::move(guide), {}};
  }
};

// The settings screen at a page number of links and actions (255 or an
// unknown number: its first page).
settings_view::SettingsView settings_view_at(std::uint8_t page);
// A guide step's name for the log.
std::string_view guide_step_name(palvoro::onboarding::OnboardingStep step);

// ---- global shortcuts

// Kinds: stop 0, pause 1, marker 2, cancel 3, restart 4, prompter back 5,
// prompter forward 6; registered with the identifier kind + 1.
class GlobalShortcuts {
 public:
  struct Registered {
    int id = 0;
    settings::Shortcut shortcut;
    std::uint8_t kind = 0;
    friend bool operator==(const Registered&, const Registered&) = default;
  };
  using Wanted = std::vector<std::pair<std::uint8_t, std::optional<settings::Shortcut>>>;
  // Brings the registrations in line with `wanted`; outside a recording only
  // the stop shortcut (which also starts one) is kept.
  void apply(HotkeyRegistrar* registrar, const Wanted& wanted, bool recording_under_way);
  void release_all(HotkeyRegistrar* registrar);
  const std::vector<Registered>& registered() const { return registered_; }
  const std::vector<std::pair<std::uint8_t, settings::Shortcut>>& failed() const { return failed_; }

 private:
  std::vector<Registered> registered_;
  std::vector<std::pair<std::uint8_t, settings::Shortcut>> failed_;
};

// ---- recording

struct PartRequest {
  fs::path folder;
  std::optional<std::uint64_t> retake_of;
};

namespace rec {
struct Idle {};
struct Choosing {
  bool from_launcher = false;
  std::optional<PartRequest> part;
};
struct CountingDown {
  // The start behind the window (none for a restart, which has its recorder
  // already); its answer puts what it gave in `ready`.
  WindowJob start;
  std::uint64_t start_id = 0;
  fs::path folder;
  Clock::time_point deadline;
  bool skip_wait = false;
  bool restart = false;
  bool preparing = false;  // the countdown is over and the recorder is not ready yet
  // The desktop asks the person what may be recorded (Wayland): the
  // countdown begins once it has answered and its first picture came.
  bool asking = false;
  bool given_up = false;  // the person gave up on the desktop's question
  bool asking_shown = false;  // the launcher says that the desktop asks
  Clock::time_point asked_at{};
  std::uint32_t countdown_secs = 0;
  std::unique_ptr<StartResult> ready = nullptr;  // what the start gave: the recorder, or why it failed
  // The start came back, or can no longer come (its thread never started).
  bool start_back() const { return ready || !start.pending(); }
};
// A take's start given up before it came back: once it does, what it
// started is ended and its folder removed, behind the window.
struct GivenUpStart {
  std::uint64_t id = 0;
  WindowJob start;
  fs::path folder;
  bool asking = false;  // the desktop's question is withdrawn until it comes back
};
struct Recording {
  std::shared_ptr<RecorderHandle> recorder;
  fs::path folder;
  Clock::time_point started;
  // When this take began: `started` moves on to the first picture, this
  // stays, and only a retake gives a new one.
  Clock::time_point begun;
  Clock::duration paused_total{};
  std::optional<Clock::time_point> paused_since;
  std::uint64_t last_marker_count = 0;
  bool prompt_open = false;  // the cancel prompt
  std::optional<std::string> last_message;
  // The clock runs from the take's first picture.
  bool clock_waits = true;
  // The take the recorder began last (its session), as its message told.
  std::optional<std::uint64_t> take_session;
  // "Recording started" is said once the take's first frames are written.
  bool say_started = false;
};
struct FinishingPart {
  // A start given up during the part's countdown, waited for first: its
  // answer ends what it started in `job`.
  WindowJob start;
  std::uint64_t start_id = 0;
  // The recorder being finished behind the window; its answer fills `result`.
  WindowJob job;
  std::optional<std::optional<std::string>> result;  // once it ended: the failure, or none
  bool kept = false;
};
struct Finishing {
  // The take being made into a project behind the window: its report moves
  // the step on, its answer fills `outcome`.
  WindowJob job;
  std::optional<FinishOutcome> outcome;
  std::optional<Clock::time_point> done_until;
  std::uint8_t step = 0;  // 0 finishing, 1 making the project, 2 opening, 3 ready
  // The "Finishing recording" panel; dropping the state closes it.
  std::optional<PanelWindow<finishing::FinishingState>> panel;
};
}  // namespace rec

using RecordingState = std::variant<rec::Idle, rec::Choosing, rec::CountingDown, rec::Recording, rec::FinishingPart,
                                    rec::Finishing>;

// Seconds from the start to the open pause (or now), less the paused total.
double recording_elapsed(Clock::time_point started, std::optional<Clock::time_point> paused_since,
                         Clock::duration paused_total, Clock::time_point now);

// The take the recorder began last has its first frames written: from then
// on it is recording.
bool first_frames_written(const rec::Recording& r);

// What the tray and the application menu show: one record, the tray's own.
using NativeStatus = palvoro::NativeStatus;

// ---- leaving a project

// `NewBlank`: a blank project is made once the open one is left.
enum class LeaveKind : std::uint8_t { CloseWindow, Quit, OpenPath, NewBlank };
struct LeaveReason {
  LeaveKind kind = LeaveKind::CloseWindow;
  fs::path path;  // `OpenPath`
};
// The busy notice of a leave that waits for an export (true) or an import
// (false): its message and the label of the button that withdraws it.
std::pair<std::string, std::string> busy_notice_texts(const LeaveReason& reason, bool export_running);

// A save of the project left, on its writer's thread: its outcome once
// written.
struct LeaveSave {
  fs::path folder;  // the project's folder when it was handed over
  std::mutex mutex;
  std::optional<Status> outcome;
};

struct PendingLeave {
  enum class Stage { Waiting, Asking } stage = Stage::Waiting;
  std::shared_ptr<LeaveSave> save;  // the leave waits for it
  std::string name;
  std::optional<std::string> error;
  bool has_folder_and_recording = false;
  std::uint8_t purpose = 0;
};

// ---- per-session overrides of a switch

// A value set for this session over a setting; it holds only while the
// setting keeps the value it had when the override was made.
class SessionOverride {
 public:
  void set(bool value, bool setting_now) { held_ = {value, setting_now}; }
  void reset() { held_.reset(); }
  bool is_set() const { return held_.has_value(); }
  bool effective(bool setting) const { return held_ && held_->second == setting ? held_->first : setting; }
  // Forgets the override once the setting itself changed.
  void follow(bool setting) {
    if (held_ && held_->second != setting) held_.reset();
  }

 private:
  std::optional<std::pair<bool, bool>> held_;  // the value, the setting then
};

// ---- the link waiting for an answer

struct PendingLink {
  std::optional<fs::path> project;
  Clock::time_point shown;
  std::optional<Clock::time_point> auto_close;
  std::uint8_t command = 0;
  std::uint8_t argument = link::kNoArgument;
  bool running = false;
  link::LinkQuestion question;
  bool notice = false;
};

// ---- the application

struct AppOptions {
  WindowControl* window = nullptr;        // required
  HotkeyRegistrar* hotkeys = nullptr;     // none: no global shortcuts
  std::vector<std::string> args;          // the command line, program path first
  std::vector<LaunchRequest> launch;      // what the command line asked for
  fs::path data_dir;                      // the per-user data folder
  // Starts the recorder (the real one unless a test says otherwise).
  std::function<Result<RecorderHandle>(RecorderConfig)> start_recorder;
  // Wakes the loop from any thread (an empty window event).
  actions::Wake wake;
  // Wakes the loop for agent requests alone, which `agent_step` takes
  // without drawing a frame; none: `wake`.
  actions::Wake agent_wake;
  // The editor bakes the faces and characters it meets while drawing on a
  // thread of its own, woken through `wake` (the program; tests bake at
  // once).
  bool bake_fonts_in_background = false;
  // The action channel; none: the process's own.
  actions::Channel* channel = nullptr;
  // Shows the tray icon and its menu (the program; not headless tests).
  bool tray = false;
  // Packs a project into a ZIP for the clipboard; none: projects cannot be
  // zipped in this program.
  std::function<Result<fs::path>(const fs::path& project)> zip_project;
  // Where feedback goes; none: the build's own backend, when it has one.
  std::optional<FeedbackClient> feedback_client;
  // Fills in what the updater is made with (a test's feed, transport,
  // installer, build and updates folder); none: the build's own.
  std::function<void(updater::StartInputs&)> updater_setup;
  // Whether clicks and keys can be watched on this desktop; none: the
  // platform's answer (in a Wayland session, whether this account may read
  // the input devices).
  std::function<platform::input::DeviceAccess()> input_access;
  // The grant's helper program; none: the one installed with the program.
  std::optional<fs::path> input_grant_helper;
  // Where the grant's rule lies; none: its one place in /etc.
  std::optional<fs::path> input_rule_path;
  // Whether the desktop's own dialog picks the window of a Window take
  // (Wayland, where no program may list the desktop's windows); none: the
  // platform's answer.
  std::function<bool()> desktop_picks_windows;
  // How the global shortcuts reach the program, for the Shortcuts page.
  settings_view::ShortcutRoad shortcut_road = settings_view::ShortcutRoad::Grabbed;
};

// What the launcher says, once, where clicks and keys cannot be recorded.
extern const char* const kNoInputNotice;

}  // namespace palvoro::app
namespace palvoro::home {
struct HomeState;
}  // namespace palvoro::home
namespace palvoro::app {

class App {
 public:
  // Builds the object before the first frame: settings, the action channel,
  // the last problem, shortcuts, recovery of interrupted recordings, and the
  // first screen. Runs on the UI thread.
  App(ui_kit::Host& host, AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The work step: actions, recording pump, leave and quit.
  void logic();
  // The work that timers ask for between frames (`WindowControl::work_after`):
  // the per-frame background work with the recording pump, and nothing
  // drawn. What it changes on the window asks for a frame itself.
  void between_frames();
  // The drawing step: the current screen, then the sheets and the toasts.
  void ui(ui_kit::Ui& root);
  // The window manager asked the main window to close.
  void close_requested();
  // The last call: finishes what runs, joins the workers, saves settings.
  void on_exit();

  // ---- state that tests and the loop read
  const Screen& screen() const { return screen_; }
  // The project the person moved toward on the projects screen's last frame
  // (a card hovered or holding the focus); none elsewhere.
  std::optional<fs::path> approached_project() const;
  const RecordingState& recording() const { return recording_; }
  const settings::Settings& settings() const { return settings_; }
  settings::Settings& settings_mut() { return settings_; }
  bool quitting() const { return quitting_; }
  // The person is asked whether to save the open project before it goes.
  bool asking_unsaved() const { return leave_ && leave_->stage == PendingLeave::Stage::Asking; }
  // Whether the person kept `path` out when they were asked (or waited)
  // before it opened in place of the open project: the path the question
  // was about, and those asked for while it was up, which it stood for too.
  // None once another opens.
  bool open_withdrawn(const fs::path& path) const;
  // A project is being read behind the window to open (or to check that it
  // opens before the open one is put away for it).
  bool opening_project() const { return opening_ && opening_->job.pending(); }
  const std::optional<std::string>& launcher_notice() const { return launcher_notice_; }
  // The next take is an agent's that drives the pointer and keyboard: on a
  // desktop that sends its pictures, they are asked for with the pictures.
  void set_agent_drives_next_take(bool drives) { agent_drives_next_take_ = drives; }
  // The desktop asks the person what may be recorded, before the countdown.
  bool asking_desktop() const;
  const EditorSession* editor() const { return editor_.get(); }
  EditorSession* editor() { return editor_.get(); }
  // Why the last request to open `path` was turned down, in the words the
  // person was shown; none when it was not (or another path was asked for
  // since).
  std::optional<std::string> open_refusal(const fs::path& path) const;
  const GlobalShortcuts& shortcuts() const { return shortcuts_; }
  const std::optional<PendingLink>& pending_link() const { return pending_link_; }
  const std::optional<feedback::Sheet>& feedback_sheet() const { return feedback_sheet_; }
  std::optional<feedback::Sheet>& feedback_sheet_mut() { return feedback_sheet_; }
  const std::vector<std::pair<fs::path, std::uint64_t>>& recovered() const { return recovered_; }
  // Why the last take stopped by itself or made no project, until the next
  // take starts.
  const std::optional<std::string>& take_stopped_why() const { return take_stopped_why_; }
  const NativeStatus& native_status() const { return native_status_; }
  std::optional<bool> quit_request() const { return quit_request_; }
  // The updater, when this build can update itself.
  const updater::Updater* updater() const { return updater_.get(); }
  ui_kit::Color clear_color(bool dark) const;
  // The agent bridge: sessions, held calls, the person's questions.
  agents::Bridge& agents() { return *agents_; }
  // Agent requests between frames: answered at once; a frame follows only
  // when one changed what the window shows.
  void agent_step();
  // What send_feedback passes on through: this build's feedback client and
  // the program and system facts a report carries.
  const std::optional<FeedbackClient>& agent_feedback_client() const { return feedback_client_; }
  nlohmann::json agent_feedback_details() const;

  // ---- operations
  void handle_action(Action action);
  void drain_actions();
  Screen set_screen(Screen screen);
  void leave_screen();
  // `for_question`: shown to put an agent's question to the person, which
  // leaves a first-run guide they closed closed (the projects screen
  // holds the question; the guide comes back at the next start), and
  // closes a launcher left open (a take's failure it told, one the desktop
  // cancelled), which would lie over the question and the desktop's next
  // dialog.
  void show_main_window(bool for_question = false);
  void drawn_at_once();
  // Whether the main window should have a taskbar button now; applied when
  // the wish changes.
  bool wants_taskbar_button() const;
  void update_taskbar_presence();
  // While a take records, a sleep of the computer waits until the take is
  // paused (the suspend notice pauses it).
  void update_sleep_delay();
  void open_settings(std::uint8_t page);
  void begin_quit(bool restart);
  // The session ends: a quit that asks nothing. Unsaved edits of the open
  // project are saved, and the next start names them.
  void end_session();
  void keep_edits_for_session_end();
  // The session's end over a recording never saved as a project: its edits
  // go into a new project, which the next start names.
  void keep_take_edits_for_session_end();
  void save_settings();
  void sync_shortcuts();
  void sync_native_status();
  void open_project(const fs::path& path);
  // An agent's new project: blank (empty source), or made of a video or PDF
  // as the person's import makes one; it opens once made. The project made
  // last is forgotten first, so that `last_made_project` names only one
  // made after the ask.
  void new_project_for_agent(const fs::path& source);
  struct MadeProject {
    fs::path source;  // empty for a blank project
    fs::path folder;
  };
  const std::optional<MadeProject>& last_made_project() const { return made_project_; }
  bool importing() const { return import_job_.has_value(); }
  // A marker on the running take (none while paused), named when `label` is
  // not empty.
  void add_marker(const std::string& label);
  void start_capture(bool from_launcher);
  void stop_recording(bool discard);
  void restart_recording();
  void toggle_pause();
  void run_global_shortcut(std::uint8_t kind);
  // `given`: the link's text as it came, shown as the link that asked.
  void run_link_command(std::uint8_t command, std::uint8_t argument, std::string_view given = {});
  void confirm_link();
  void decline_link();
  void request_leave(LeaveReason reason);
  void open_feedback();
  // The send's outcome (the failure's words, or none: sent) on the sheet.
  void feedback_sent(std::optional<std::string> failure);
  void answer_unsaved_changes(std::uint8_t answer);
  // The save the unsaved-changes question asked for is taken in.
  void after_save_before_leaving(const Status& saved, const fs::path& folder, const std::string& name);
  std::string screen_title() const;
  void show_title();
  // The main menu: its model, what its rules read now, and the popup.
  const std::vector<main_menu::MainMenu>& menus() const { return menus_; }
  main_menu::MainMenuState menu_state() const;
  void show_main_menu(std::optional<main_menu::Anchor> anchor);

  // settings screen and guide
  // The permissions page, on the row asked for (a permission kind) or on the
  // first that needs attention.
  void reopen_onboarding_for_permissions(std::optional<std::uint8_t> row = std::nullopt);
  void reopen_onboarding_for_tour();
  // Makes the recordings folder when it is missing and opens it.
  void open_output_folder();
  const DeviceCheck* device_check() const { return device_check_.get(); }
  const TourPlayer* tour_player() const { return tour_player_.get(); }
  const std::vector<std::pair<std::uint8_t, bool>>& permission_states() const { return permission_states_; }
  const std::vector<std::uint8_t>& watched_permissions() const { return watched_permissions_; }
  bool shortcut_capture() const { return shortcut_capture_; }
  LoginItemState open_at_login() const { return open_at_login_; }
  const std::optional<storage::DiskUsage>& output_folder_info() const { return output_folder_info_; }

 private:
  friend struct AppTestAccess;
  // work step pieces
  void tick();
  void pump_recording();
  void pump_countdown(rec::CountingDown* cd, Clock::time_point now);
  void pump_take(rec::Recording* r, Clock::time_point now);
  void pump_finishing_part(rec::FinishingPart* fp);
  void pump_finishing(rec::Finishing* f, Clock::time_point now);
  void continue_leave();
  // Puts the texts of the current reason on a busy notice that shows.
  void refresh_busy_notice();
  void after_leave(LeaveReason reason);
  void quit_step();
  // updates.cpp
  enum class QuitInstall { GoOn, Wait, CallOff };
  struct UpdateShown {
    bool present = false;
    bool idle = false;
    std::optional<std::string> ready_version;
    std::optional<std::string> message;
    friend bool operator==(const UpdateShown&, const UpdateShown&) = default;
  };
  void start_updater();
  bool busy_for_updates() const;
  void report_busy_to_updater();
  bool keep_update_notes();
  UpdateShown update_shown() const;
  void tick_updater();
  QuitInstall install_on_quit();
  void check_for_updates();
  void updates_changed();
  void ask_unsaved(std::optional<std::string> error);
  // Reads `path` behind the window and opens it in the editor once read; a
  // newer open replaces one still being read.
  void open_project_in_editor(const fs::path& path);
  // The project read behind the window takes the editor, or is refused.
  void take_opened_project(const fs::path& path, Result<EditorState> read);
  // Checks behind the window that `path` opens, then puts the open project
  // away for it; one that cannot open leaves the open one as it is.
  void probe_before_leaving(const fs::path& path);
  // Tells the person why `path` does not open and keeps the reason for the
  // agent that asked.
  void refuse_open(const fs::path& path, std::string title, std::string reason);
  // The person kept the open project: what was to open in its place is
  // kept out.
  void keep_out_opens();
  void show_launcher();
  void begin_recording(RecorderConfig config, fs::path folder, std::uint32_t countdown_secs);
  // The bookkeeping of every recording start (the agents hear of it).
  void note_new_recording();
  // A take began: the prompter's notes are saved as that session's notes.
  void keep_take_notes(const fs::path& folder, std::uint64_t session);
  void end_restart_countdown();
  void enter_recording(RecorderHandle handle, const fs::path& folder, bool paused);
  void report_start_failure(std::string text);
  void finishing_done(const fs::path& project);
  // While a take runs the main window gets out of the way (minimised, or
  // withdrawn where the desktop's dialog picks what is shared) unless the
  // person films the program itself; then the editor comes to the front.
  void step_aside_for_take();
  bool show_editor_for_filming();
  // Brings back the main window that stepped aside for a take.
  void return_from_take();
  // Enters `Finishing` with the finishing panel shown on the display under
  // the pointer, while `job` makes the take into a project.
  void begin_finishing(WindowJob job);
  // What the finishing job tells: its step, its end.
  void finishing_progressed(FinishProgress progress);
  void finishing_answered(FinishOutcome outcome);
  // The take's start answered: what it gave goes to the countdown or the
  // part that waits for it, else it is ended behind the window.
  void take_start_answered(std::uint64_t id, StartResult got);
  // Ends behind the window what a start given up gave, and removes the
  // take's folder when one is given.
  void end_given_up_start(std::optional<StartResult> got, std::optional<fs::path> folder);
  // Ends behind the window what a part's start gave; its answer ends the part.
  WindowJob end_part_start(std::optional<StartResult> got);
  void answer_part(std::optional<std::string> failure);
  void follow_given_up_starts();
  // At the quit: waits for a start until `by`, withdrawing the desktop's
  // question meanwhile when it asked, and takes in its answer. True when it
  // answered.
  bool await_start(WindowJob& start, bool asking, Clock::time_point by);
  void finish_takes_at_quit();
  // Moves the finishing step (and its panel's line and bar) to `step`.
  void set_finishing_step(rec::Finishing& f, std::uint8_t step);
  void execute_link(std::uint8_t command, std::uint8_t argument, std::optional<fs::path> project);
  void quick_export_by_link(const std::optional<fs::path>& project, bool copy);
  void tick_quick_exports();
  // `link` is the command as the panel names it; empty when it is not known.
  void show_link_notice(std::string title, std::string body, std::chrono::seconds close_after, std::string link);
  void show_link_panel(const link::LinkQuestion& question, std::string link, bool notice);
  std::optional<fs::path> link_project() const;
  void open_path_argument(const fs::path& path);
  // A style preset package added to the presets folder, told in a toast.
  void import_preset(const fs::path& path);
  void open_dropped_paths(const std::vector<fs::path>& paths);
  void choose_output_folder(const fs::path& folder);
  void copy_project_as_zip();
  // New projects: a blank one, or one made of a chosen video or PDF. One
  // import at a time; its sheet shows while it runs.
  void start_import(const import::ImportRequest& request);
  // Refused with a toast while anything records; the project opens once made.
  void new_blank_project();
  void draw_import(ui_kit::Ui& ui);
  // Starts packing `project` unless a ZIP job runs (false then).
  bool zip_project(const fs::path& project, bool from_link);
  // The packing's outcome, told as a toast or in the link panel.
  void zip_project_done(tl::expected<fs::path, std::string> outcome, bool from_link);
  void push_toast(int tone, std::string title, std::optional<std::string> detail, std::optional<double> seconds);
  // Shows the desktop's chooser for `purpose`; while one is still open it
  // keeps its question and a toast says so.
  void ask_for_path(const std::filesystem::path& start, FolderPurpose purpose);
  void remember_recent(const fs::path& path);
  void recover_recordings();
  // The projects whose edits the end of the last session kept: told once,
  // first in the recent list.
  void tell_kept_edits(std::vector<std::string>& notices);
  // `made`: the session's end made the project for a recording that had none.
  void note_kept_edits(const fs::path& project, bool made = false);
  // The editor preferences' file (none: the per-user default), and the
  // preferences read from it.
  std::optional<fs::path> editor_prefs_file() const;
  editor::EditorPrefsHandle load_editor_prefs() const;
  // The window's shape as the screens change: the editor's minimum and
  // remembered bounds, and the bounds seen on the other screens.
  void shape_window();
  // A window maximised or restored on a screen other than the editor, and
  // left so, starts that way next time: its state goes into the editor
  // preferences, which hold the window's bounds.
  void keep_window_state();
  // drawing
  void draw_projects(ui_kit::Ui& ui);
  void draw_editor(ui_kit::Ui& ui);
  void follow_editor_requests(std::vector<palvoro::EditorRequest> requests);
  // Ends a session whose editor holds no project any more.
  void drop_closed_editor();
  void draw_onboarding(ui_kit::Ui& ui);
  void draw_settings(ui_kit::Ui& ui);
  void draw_common_tail(ui_kit::Ui& ui);
  // The connect-agent sheet or the agent panel, over the screens that show them.
  void draw_agents_ui(ui_kit::Ui& ui);
  void route_menu_keys();
  void show_whats_new(ui_kit::Ui& ui);
  void draw_unsaved_changes(ui_kit::Ui& ui);
  void show_feedback(ui_kit::Ui& ui);
  // Puts the details of a report on the clipboard (a build that sends none).
  void copy_feedback_details();
  // The person pressed a notice's button: an agent question's is its answer.
  void answer_agent_question(std::optional<std::pair<std::string, std::uint64_t>> pressed);
  void open_feedback_sheet(std::string label, std::optional<std::vector<std::uint8_t>> jpeg, std::uint32_t w,
                           std::uint32_t h);

  // settings screen and guide
  void draw_guide_pieces(const palvoro::onboarding::OnboardingOutput& out);
  void apply_guide_effects(const palvoro::onboarding::Effects& effects);
  void run_tour_command(const palvoro::onboarding::TourCommand& command);
  void apply_settings_requests(const settings_view::RequestList& requests);
  void refresh_permissions();
  platform::input::DeviceAccess read_input_access() const;
  bool read_input_grant_given() const;
  // The one-time grant of the input devices: started from the guide, taken
  // back from the guide or the settings, and looked after each frame until
  // it ends.
  void grant_input_access(platform::input::GrantVerb verb = platform::input::GrantVerb::Grant);
  void follow_input_grant();
  palvoro::onboarding::DesktopFacts desktop_facts() const;
  void follow_shortcut_capture();
  void drop_guide_pieces();
  void before_screen_change(ScreenKind next);
  bool move_first_run_guide(palvoro::onboarding::OnboardingStep step);
  void start_output_folder_probe();
  void apply_taskbar();
  std::vector<std::pair<std::uint8_t, bool>> permission_states_;
  Clock::time_point permissions_refreshed_at_;
  // Their threads read them: dropped, they end behind the window.
  EndedBehind<DeviceCheck> device_check_;
  EndedBehind<TourPlayer> tour_player_;
  WindowJob output_folder_probe_;
  std::optional<storage::DiskUsage> output_folder_info_;
  LoginItemState open_at_login_ = LoginItemState::Off;
  std::unique_ptr<Taskbar> taskbar_;

  ui_kit::Host& host_;
  AppOptions options_;
  // The work the app runs behind the window: answers come in `logic`, and
  // each job says what the quit does to it.
  WindowJobs jobs_{options_.wake};
  WindowControl& window_;
  settings::Settings settings_;
  // Writes settings_ off the window's thread (each write waits for the disk).
  std::unique_ptr<settings::SettingsSaver> settings_saver_;
  // Rewrites the dock's desktop entry off the window's thread.
  LatestJob<void, UnderWay::Finishes> dock_writer_;
  Screen screen_;
  std::unique_ptr<EditorSession> editor_;
  // The project being read behind the window to open, with its job; `probe`:
  // the read only checks that it opens before the open project goes.
  struct Opening {
    fs::path path;
    bool probe = false;
    WindowJob job;
  };
  std::optional<Opening> opening_;
  // The Projects screen: the home screen's state and the listed projects.
  std::shared_ptr<home::HomeState> home_;
  std::vector<fs::path> home_projects_;
  double home_listed_at_ = -1e9;
  std::optional<ui_kit::Vec2> remembered_size_;
  // The window's title as last set; it follows a renamed project.
  std::string shown_title_;
  // The window's bounds last seen while a screen other than the editor
  // showed; none since the editor showed.
  std::optional<editor::WindowBounds> other_screen_bounds_;
  bool settings_from_projects_ = false;
  std::optional<settings::WhatsNew> whats_new_;
  std::optional<Problem> last_problem_;
  std::string version_, build_;
  Receiver<Action> actions_;
  GlobalShortcuts shortcuts_;
  bool shortcut_capture_ = false;
  std::optional<std::string> launcher_notice_;
  std::optional<std::string> start_refusal_;
  bool agent_drives_next_take_ = false;
  bool launcher_open_ = false;
  bool told_no_input_ = false;  // the launcher said that clicks and keys cannot be recorded
  platform::input::DeviceAccess input_access_ = platform::input::DeviceAccess::NotNeeded;
  // The input grant while its password dialog is up, and its outcome once
  // answered.
  struct InputGrantAsk {
    platform::input::GrantVerb verb = platform::input::GrantVerb::Grant;
    WindowJob job;
    std::optional<platform::input::GrantResult> result;
  };
  std::optional<InputGrantAsk> input_grant_;
  std::optional<std::string> input_grant_said_;  // how the last grant ended
  std::vector<std::string> input_grant_commands_;  // the terminal commands those words lead to
  bool input_grant_given_ = false;               // the grant's rule is in place
  platform::input::GrantVerb input_grant_said_of_ = platform::input::GrantVerb::Grant;  // what the words end
  std::vector<std::uint8_t> watched_permissions_;
  RecordingState recording_;
  std::vector<rec::GivenUpStart> starts_given_up_;
  std::uint64_t take_starts_ = 0;  // the starts so far, each one's number
  std::optional<fs::path> part_folder_;
  bool stepped_aside_ = false;
  std::optional<settings::TargetKind> asked_take_kind_;  // the take last started
  std::optional<std::uint32_t> asked_countdown_;        // its countdown in seconds (0 for none)
  std::optional<Rect> asked_area_;                      // its area, for an Area take
  Clock::time_point launcher_start_from_{};             // the launcher's start takes presses from then
  std::optional<editor::WindowBounds> withdrawn_at_;  // where the withdrawn window stood
  std::vector<std::pair<fs::path, std::uint64_t>> recovered_;
  std::optional<std::string> take_stopped_why_;
  // What the recovery at start found, told once on the first projects screen
  // (the launcher says it too).
  std::optional<std::string> recovery_notice_;
  std::optional<bool> quit_request_;
  bool quitting_ = false;
  // The quit comes from the session's end (or SIGTERM): nothing asks the
  // person (no question about edits, no password for an update).
  bool session_ending_ = false;
  std::optional<PendingLeave> leave_;
  std::vector<fs::path> withdrawn_opens_;
  // Paths asked to open while the question about the open project was up,
  // before the one it is about now.
  std::vector<fs::path> opens_replaced_;
  LeaveReason leave_reason_;
  bool save_failed_ = false;
  bool saving_before_leaving_ = false;  // the question's save is being written
  // How the question's save went, for the next tick.
  struct LeaveSaveAnswer {
    Status saved;
    fs::path folder;
    std::string name;
  };
  std::optional<LeaveSaveAnswer> leave_save_answer_;
  bool busy_notice_ = false;  // the editor shows the busy notice for this leave
  std::optional<std::string> recorder_message_;
  std::optional<std::string> stopped_early_;
  std::optional<PendingLink> pending_link_;
  SessionOverride shown_speaker_notes_, shown_highlight_area_, shown_recording_widget_;
  std::uint64_t attention_count_ = 0;
  NativeStatus native_status_;
  std::optional<bool> taskbar_presence_;
  bool sleep_delay_ = false;
  bool agents_paused_ = false;
  bool fonts_in_background_ = false;  // the host bakes in the background now
  std::unique_ptr<agents::Host> agent_host_;
  std::unique_ptr<agents::Bridge> agents_;
  WindowJob zip_job_;
  std::optional<import::ImportJob> import_job_;
  std::optional<MadeProject> made_project_;   // the project the last import or blank project made
  std::optional<std::pair<fs::path, std::string>> open_refusal_;
  // The project whose raw files wait for a folder from the chooser.
  std::optional<fs::path> raw_export_project_;
  std::vector<main_menu::MainMenu> menus_;
  settings::Shortcut menus_record_shortcut_;
  menus::KeyRouter menu_keys_;
  // feedback
  struct ShotRequest {
    KeptAnswer<std::tuple<std::vector<std::uint8_t>, std::uint32_t, std::uint32_t>> picture;
    Clock::time_point asked;
    std::string label;
  };
  std::optional<feedback::Sheet> feedback_sheet_;
  WindowJob feedback_job_;
  std::optional<ShotRequest> feedback_pending_;
  std::string feedback_saved_message_;
  std::optional<Problem> feedback_problem_;
  std::optional<FeedbackClient> feedback_client_;
  std::optional<std::uint64_t> problem_toast_;  // the crash note offering to copy
  bool feedback_copied_ = false;
  // updates
  std::unique_ptr<updater::Updater> updater_;
  updater::UpdatesOff updates_off_{};  // set by start_updater
  bool update_restart_asked_ = false;
  UpdateShown update_shown_;
  bool install_waited_ = false;  // the quit waits for the package manager
  bool restart_by_installer_ = false;

  // capture windows (capture_flow.cpp)
 public:
  const CaptureWindows& capture_windows() const { return *capture_; }
  // A new recording, or with `part` a take appended to a project's recording.
  void start_recording_of(const ChosenTarget& target, const PartAsk* part = nullptr);
  // Why a recording can't start now, before anything is asked of the
  // person (too little room on the recordings disk); none when it can.
  std::optional<std::string> recording_space_refusal() const;
  // Why the last start_recording_of did not start (the launcher shows it
  // to the person too); none when it started.
  const std::optional<std::string>& start_refusal() const { return start_refusal_; }
  // Starts a part after its checks; the refusal's text when it cannot.
  std::optional<std::string> record_part(const PartAsk& ask);
  // The part the person confirmed in the editor, recorded as a take of the
  // program's own.
  void record_handed_part();
  void tell_editor_take_keys();
  bool cancel_picking(std::optional<std::string> message);
  void target_picked(const actions::PickedTarget& pick);
  void apply_launcher_choices(const actions::LauncherChoices& choices);
  void press_outside_launcher(std::uint8_t where);
  void displays_changed();
  void fix_device_access(std::uint8_t kind);
  // Whether the desktop's own dialog picks the window of a Window take (its
  // window list is then not whole).
  bool desktop_picks_windows() const;
  // A Window take whose window the desktop's dialog picks as it starts.
  ChosenTarget window_picked_by_desktop() const;
  // Whether the desktop shows the program's tray icon.
  bool tray_shown() const;
  // Each permission as the Permissions page shows it, looked at afresh, in
  // the order of the page's rows, in the words agents read ("granted",
  // "denied" or "not asked yet").
  std::array<std::string_view, 5> permission_words();
  // How the person stops a take of `target` on this desktop without the
  // tray, in words that follow "Stop it any time with".
  std::string stop_ways_for(settings::TargetKind target) const;

 private:
  bool handle_capture_action(Action& action);
  bool end_restart_countdown_for(const Action& action);
  bool handle_recording_action(Action& action);
  bool handle_setting_action(Action& action);
  bool handle_program_action(Action& action);
  std::optional<std::string> refuse_part(std::string message);
  void end_part(bool kept, std::optional<std::string> failure);
  void stop_part(bool discard);
  void open_target_picker(settings::TargetKind kind, bool from_launcher);
  // Whether a take's pictures come from the desktop, which asks the person
  // first (Wayland).
  bool desktop_asks_first() const { return desktop_picks_windows(); }
  void give_up_asking_desktop();
  // The shortcut this desktop offers to stop a take by, for the launcher's
  // words on how a take is stopped (none where our control bar shows).
  std::optional<std::string> stop_ways_text() const;
  // The desktop's own sign of a shared screen that stops it, in the
  // launcher's words; empty where the desktop shows none.
  std::string sharing_indicator_text() const;

  void close_launcher();
  // Filming the program itself: the launcher's record control counts down
  // to the next shot over the running take, the control bar out of sight.
  void show_countdown();
  void tick_capture_windows();
  void open_start_windows(std::uint32_t countdown_secs);
  void show_take_windows(bool paused);
  void restart_windows(std::uint32_t seconds);
  void notice_on_control_bar(const std::string& text);
  void control_bar_paused(bool paused);
  void ask_discard_on_control_bar();
  bool discard_question_open() const;
  void step_prompter(double lines);
  std::unique_ptr<CaptureWindows> capture_;
};

}  // namespace palvoro::app
