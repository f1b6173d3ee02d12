#pragma once
// The UI thread's side of the agent bridge: once a frame `Bridge::pump`
// keeps the listener running while agents are on, admits each new request
// (identity, arguments, pause, the person's consent), routes it to the tool
// that answers it, follows the calls that wait, and keeps the session list
// and the activity log. Everything here runs on the UI thread; threads reach
// it only through the server's channels.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/src/agents/connect.h"
#include "app/src/agents/connect_sheet.h"
#include "app/src/agents/projects.h"
#include "app/src/agents/recording.h"
#include "app/src/agents/server.h"
#include "app/src/agents/targets.h"
#include "app/src/settings/settings.h"
#include "base/src/thread.h"
#include "base/src/window_jobs.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/agent/replies.h"

namespace palvoro {
struct RecorderStatus;
}

namespace palvoro::agents {

namespace hands {
struct Cells;
}
namespace agent_panel {
struct Status;
struct Input;
}
namespace reading {
struct LookCells;
}

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxWaiting = 64;
inline constexpr std::size_t kRequestsPerFrame = 16;
// How often a waiting call's caller hears again what it waits for.
inline constexpr std::chrono::seconds kProgressEvery{5};
// Agents' edits take turns with the person's window: of each turn, at most
// `kEditsEachTurn` of the window's time goes to edits, however often the
// window looks at agents' calls within it (a turn always applies at least
// one). The rest wait for the next turn while the window reads its input
// and draws.
inline constexpr std::chrono::milliseconds kAgentTurn{16};
inline constexpr std::chrono::milliseconds kEditsEachTurn{8};
// What agents changed is drawn at most this often: their edits do not make
// the window draw a frame for each one.
inline constexpr std::chrono::milliseconds kAgentFrameGap{33};
inline constexpr std::size_t kActivityLimit = 40;
inline constexpr std::chrono::seconds kRetryStart{10};
inline constexpr std::chrono::seconds kQuestionTimeout{120};
// Where the person finds an agent's question: the host shows it as a card
// among the main window's notices, in its bottom-right corner.
inline constexpr std::string_view kQuestionPlace = "in the bottom-right corner of the Palvoro window";

// What a held call waits for.
struct UseConsent {
  Clock::time_point told{};  // when the caller last heard what the call waits for
};
struct TimedReply {
  Reply reply;
  Clock::time_point due;
};
struct WorkerResult {
  Pending pending;
};
struct RecordConsent {
  record::RecordRequest request;
  Clock::time_point told{};  // when the caller last heard what the call waits for
};
struct RecordingStart {
  std::uint64_t number = 0;
  Clock::time_point deadline;
  Clock::time_point told{};  // when the caller last heard what the call waits for
};
struct RecordingEnd {
  std::uint64_t number = 0;
  Clock::time_point deadline;
  Clock::time_point told{};  // when the caller last heard what the call waits for
};
// A call for the editor that waits its turn behind other agents' edits
// (they are applied a few a frame, so that the window goes on answering).
struct EditTurn {
  std::size_t told = 0;       // the place its caller last heard; 0 none
  Clock::time_point at{};     // when
};
using Wait = std::variant<UseConsent, TimedReply, WorkerResult, ProjectOpen, RecordConsent, RecordingStart, RecordingEnd,
                          EditTurn>;

struct WaitingCall {
  AgentRequest request;
  Wait wait;
};

struct AgentSession {
  std::string label;
  std::uint64_t connection = 0;
  bool catalog_differs = false;
};

struct AgentActivity {
  std::string label;
  std::string text;
  std::optional<std::string> error;
  std::optional<std::string> result_path;
  Clock::time_point time;
  std::uint64_t connection = 0;
  std::uint64_t call = 0;
  std::uint64_t count = 1;
  std::uint8_t state = 2;  // 2 running, 1 succeeded, 0 failed
  // The calls counted here that have not been answered yet (connection,
  // call): a merged call's answer is matched to it even after a newer one
  // joined the entry.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> unanswered;
};

// What a call's answer does to the activity log: the entry that counts the
// call is marked done or failed; a failed call that was merged into an entry
// of others leaves it for a failed entry of its own at the front.
void note_call_answered(std::deque<AgentActivity>& activity, const CallEvent& event);

// A question put to the person.
struct Prompt {
  std::string agent;  // the short name
  std::string title;
  std::string body;
  std::string button;
};

// The facts of the application that `status` reports.
struct StatusFacts {
  std::string version;
  std::string build;
  json::Value project;  // the open project's summary, or null
  bool importing = false;
  // "idle", "the person is choosing what to record", "counting down",
  // "recording", "paused" or "finishing".
  std::string record_state = "idle";
  std::optional<double> seconds;
  std::optional<Clock::time_point> take_started;  // while recording: when this take began (a retake is new)
  bool frames_written = false;                     // while recording: the take's first frames are written
  json::Value recovered = json::Value::array();  // [{name, path, takes}]
  // Why the last take stopped by itself, or made no project (the person's
  // message); none when the person or an agent ended it as asked.
  std::optional<std::string> take_stopped_why;
};

// An agent the person can see and take back: a connected client, or an
// agent known only by the label it was allowed under.
struct AgentRow {
  std::string name;
  std::string installation;
  std::optional<std::string> label;  // none for a connected client
  std::uint64_t sessions = 0;
  bool needs_restart = false;
  std::optional<setup::Client> client;
  friend bool operator==(const AgentRow&, const AgentRow&) = default;
};

// A project the application made from a file or as a blank one.
struct MadeProject {
  std::filesystem::path source;  // empty for a blank project
  std::filesystem::path folder;
};

// What the bridge needs of the application.
class Host {
 public:
  virtual ~Host() = default;
  virtual settings::Settings& settings() = 0;
  virtual void save_settings() = 0;
  // Runs the frame again after `delay` (zero: at once).
  virtual void repaint_after(std::chrono::milliseconds delay) = 0;
  // Looks at agents' calls again after `delay` without drawing a frame for
  // it, where the window can tell the two apart.
  virtual void agents_after(std::chrono::milliseconds delay) { repaint_after(delay); }
  // Wakes the UI thread from any thread.
  virtual AgentServer::Wake waker() = 0;
  // Shows a question with one button that allows; returns its handle.
  virtual std::uint64_t open_prompt(const Prompt& prompt) = 0;
  virtual void close_prompt(std::uint64_t handle) = 0;
  virtual StatusFacts status_facts() = 0;
  // The settings were replaced: the tray and the panels follow them.
  virtual void settings_changed() = 0;
  // A notice for the person (4.5 s).
  virtual void notify(std::string title, std::string detail) = 0;
  // The folder of the project open in the editor (else its recording's),
  // and the path the editor was opened on.
  virtual std::optional<std::filesystem::path> open_project_folder() = 0;
  virtual std::optional<std::filesystem::path> open_editor_path() = 0;
  // The person is asked whether to save the open project before another
  // opens in its place.
  virtual bool asking_to_save() { return false; }
  // The desktop asks the person what may be recorded (and whether the
  // agent's pointer and keyboard may act) before a take starts.
  virtual bool desktop_asking() { return false; }
  // Whether the desktop asks the person to allow remote interaction before
  // an agent's pointer and keyboard act in a take.
  virtual bool desktop_asks_for_input() { return false; }
  // Whether the desktop can keep that answer for later takes of a screen
  // (its remote-desktop portal gives a restore token), or asks at every
  // take; none while it is not known yet.
  virtual std::optional<bool> desktop_keeps_input_grant() { return std::nullopt; }
  // An agent's edit being applied a slice a frame in the open project.
  virtual bool edit_batch_running() { return false; }
  // Applies its next slice; true while operations are left.
  virtual bool advance_edit_batch(Clock::time_point until) {
    (void)until;
    return false;
  }
  // Stops that edit: it is put back whole at its next slice, nothing of it
  // kept.
  virtual void stop_edit_batch() {}
  // The person kept the open project when `path` was to open in its place
  // (they cancelled the question whether to save it).
  virtual bool open_withdrawn(const std::filesystem::path& path) {
    (void)path;
    return false;
  }
  // Why the last request to open `path` was turned down, in plain words;
  // none when it was not.
  virtual std::optional<std::string> open_refusal(const std::filesystem::path& path) {
    (void)path;
    return std::nullopt;
  }
  // A project asked to open is still being read (behind the window).
  virtual bool opening_project() { return false; }
  // What opening the open project could not read (a damaged file, so its
  // last save was opened instead), oldest first.
  virtual std::vector<std::string> open_notices() { return {}; }
  // Idle: no recording under way and none being handed over.
  virtual bool recorder_idle() = 0;
  // Why the editor cannot take another project now, or none.
  virtual std::optional<std::string> editor_busy() = 0;
  // The displays, windows and devices there are to record.
  virtual record::Targets targets() = 0;
  // The accessibility permission as the Permissions page shows it
  // ("granted", "denied" or "not asked yet"): list_targets and status say
  // the same.
  virtual std::string accessibility_permission() { return "granted"; }
  // How the person stops a take of `target` on this desktop, as a sentence.
  virtual std::string how_to_stop(const record::RecordTarget& target) {
    (void)target;
    return record::kStopFromTray;
  }
  // Why no recording can start now, checked before the person is asked
  // (the recordings disk is nearly full); none when one can.
  virtual std::optional<std::string> recording_refusal() { return std::nullopt; }
  // Starts a recording for an agent: none once it counts down, else the
  // message that says why it did not start.
  virtual std::optional<std::string> start_recording(const record::RecordRequest& request) = 0;
  // A part an agent records into the open project: where it goes and the
  // sound and camera the recording has, or the refusal (`no_project`,
  // `busy`, `bad_arguments`, or a plain failure when the recording cannot
  // be read).
  struct PlannedPart {
    record::PartPlanned planned;
    record::PartSound sound;
  };
  virtual std::variant<PlannedPart, Reply> plan_part(const json::Value& part) {
    (void)part;
    return Reply::error_with_text("no_project", record::kPartNeedsProject);
  }
  // Readies the editor and starts the part's recording: none once it counts
  // down, else the refusal (`project_changed`, `busy` or `record_failed`).
  virtual std::optional<Reply> start_part(const record::RecordRequest& request) {
    (void)request;
    return Reply::error_with_text("record_failed", "Palvoro couldn't start the recording.");
  }
  // The part's recording has ended: the project its take joined (as one
  // undo step), or why nothing joined.
  virtual std::variant<std::filesystem::path, std::string> join_part() {
    return std::string("The recording was thrown away (the person discarded it, or nothing was recorded).");
  }
  // The sessions of the take the agent's recording made, as its recording
  // folder has them (for a part, its new sessions only); none when they
  // can't be read.
  virtual std::vector<Session> take_sessions(bool part) {
    (void)part;
    return {};
  }
  // Where the part's take plays in the edit (output seconds), or why it
  // cannot be told.
  struct PartFound {
    std::string name;
    double start = 0;
    double length = 0;
  };
  virtual std::variant<PartFound, std::string> locate_part() { return std::string("the project was closed"); }
  virtual void stop_recording(bool discard) = 0;
  virtual void toggle_pause() = 0;
  virtual void restart_recording() = 0;
  // A marker at this moment of the take, named `label` when it is not empty.
  virtual void add_marker(const std::string& label) = 0;
  // Opens a project, recording, video or PDF in the editor.
  virtual void open_path(const std::filesystem::path& path) = 0;
  // A new project as the person's Blank project (empty source) or Import
  // video… makes one; it opens in the editor once made. Forgets the project
  // made last, so that only one made after this call is reported.
  virtual void new_project(const std::filesystem::path& source) { (void)source; }
  // The project made last from a file or as a blank one (empty source), and
  // its folder, while nothing has been asked since.
  virtual std::optional<MadeProject> last_made_project() { return std::nullopt; }
  virtual bool importing() { return status_facts().importing; }
  // The open project's own folder (none for a recording with no project yet).
  virtual std::optional<std::filesystem::path> project_folder() { return std::nullopt; }
  // How many clicks the open project's recording holds (none while nothing
  // is open).
  virtual std::optional<std::size_t> open_recording_clicks() { return std::nullopt; }
  // The editor moves its open project to the Trash for the agent named:
  // `then` hears the folder it moved, or the reason it stayed, at once or in
  // a later frame (once the project's edits are written behind the window).
  virtual void trash_open_project(const std::string& agent,
                                  std::function<void(std::variant<std::filesystem::path, std::string>)> then) {
    (void)agent;
    then(std::string("no project is open"));
  }
  // A tool the editor answers for `agent`: its reply (now or from a
  // worker), or `NotMine` for the tools it does not know.
  virtual ToolOutcome editor_tool(const AgentInfo& agent, std::string_view tool, const json::Value& args) {
    (void)agent;
    (void)tool;
    (void)args;
    return NotMine{};
  }
  // The running recording's status, where cued clicks are logged; none when
  // nothing records.
  virtual std::shared_ptr<RecorderStatus> recording_status() { return nullptr; }
  // Agent jobs: admission, job_status and cancel_job, and the tools that
  // start jobs, for `agent`; `NotMine` for every other tool.
  virtual ToolOutcome job_tool(const AgentInfo& agent, std::string_view tool, const json::Value& args) {
    (void)agent;
    (void)tool;
    (void)args;
    return NotMine{};
  }
  // The jobs' per-frame upkeep, and the running jobs for `status`.
  virtual void tick_jobs() {}
  // The program stops answering agents: the jobs its end cuts off are
  // noted for their agents' next calls.
  virtual void note_jobs_cut_off() {}
  virtual json::Value running_jobs() { return json::Value::array(); }
  // The running jobs as the agent panel lists them, and the person's
  // Cancel of one (cancel_job's reply).
  virtual std::vector<JobRow> job_rows() { return {}; }
  virtual Reply cancel_job(const std::string& id) { return plain_failure("No job " + id + " is running."); }
  // An error notice for the person (4.5 s).
  virtual void warn(std::string text) { notify(std::move(text), {}); }
  // Sends one feedback body, blocking (called on a worker thread): the
  // stored report's id, or why it was not sent. None: this build has no
  // feedback client.
  using FeedbackSend = std::function<Result<std::string>(const json::Value& body)>;
  virtual std::optional<FeedbackSend> feedback_sender() { return std::nullopt; }
  // What feedback says about the program and the system it runs on.
  virtual json::Value feedback_details() { return nullptr; }
};

// Answers used by more than one path.
std::string not_allowed_text(std::string_view label);
// The activity text of a call, or none for calls that are not logged.
std::optional<std::string> describe_call(std::string_view tool, const json::Value& args);
std::string capitalize_first(std::string text);
std::optional<std::string> action_id(const json::Value& args);
// The ten tools that look at or act on the screen.
bool is_screen_tool(std::string_view tool);

class Bridge {
 public:
  explicit Bridge(Host& host, std::string pipe_name = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The per-frame step.
  void pump();
  // At quit: every waiting call is answered "quitting", then the listener stops.
  void shut_down();
  // At quit, before `shut_down`: a client being set up is waited for and
  // recorded as connected (its open sessions granted), so that the settings
  // saved last know it.
  void finish_setup_at_quit();

  // The person's answer to the open question (its prompt's handle).
  void accept(std::uint64_t prompt);
  void decline(std::uint64_t prompt);

  // A recording starts, whoever asked for it: an agent driving the pointer
  // and keyboard loses its session, the recordings count one more, and an
  // agent's start or stop that waits on another recording is answered "A
  // different recording started.".
  void note_new_recording();

  // Whether a call since the last look may have changed what the window
  // shows (a question, a notice, another screen, the activity log).
  bool take_shown_change() { return std::exchange(shown_change_, false); }

  // ---- state the person's side reads
  bool paused() const { return paused_; }
  void set_paused(bool paused) { paused_ = paused; }
  const std::vector<AgentSession>& sessions() const { return sessions_; }
  const std::deque<AgentActivity>& activity() const { return activity_; }
  const std::vector<WaitingCall>& waiting() const { return waiting_; }
  const std::vector<std::string>& declined() const { return declined_; }
  const std::optional<std::string>& start_failure() const { return start_failure_; }
  AgentServer* server() { return server_.get(); }
  // (live sessions, catalog differs) of one installation.
  std::pair<std::uint64_t, bool> presence(std::string_view installation) const;
  struct Question {
    std::string agent;
    Clock::time_point asked;
    std::uint64_t prompt = 0;
    bool record = false;
  };
  const std::optional<record::AgentRecording>& agent_recording() const { return recording_; }
  const std::optional<Question>& question() const { return question_; }
  // Takes a label off the list of those refused for this run (Disconnect
  // puts labels there).
  void revoke(std::string label);

  // Setting up the coding-agent clients.
  Connect& connect() { return connect_; }
  // Starts adding the server to a client's settings (agents turn on).
  void start_setup(setup::Client client);
  // The connect-agent sheet while it is open: drawn over `ui`; returns a
  // text the person copied.
  std::optional<std::string> draw_connect_sheet(ui_kit::Ui& ui, const std::optional<std::string>& project = {});
  // Whether a connected client may record windows without asking.
  void set_record_windows(setup::Client client, bool on);
  // ---- the agents UI: the connect sheet or the agent panel, never both
  // The person asked for the agents UI. From a button (`anchor`) the panel
  // opens or closes, or the sheet shows a client still being waited for;
  // otherwise the sheet opens where it was left, `client` first.
  void open_agents_ui(std::optional<ui_kit::Rect> anchor, std::optional<setup::Client> client);
  bool agents_ui_showing() const { return sheet_.has_value() || panel_.has_value(); }
  void close_agent_panel() { panel_.reset(); }
  // What drawing the agents UI asks of the application.
  struct UiRequests {
    std::optional<std::string> copied;
    std::optional<std::filesystem::path> show;
    std::optional<bool> pause;
    bool agent_settings = false;
  };
  // Draws the sheet or the panel over `ui`; `project` names the project
  // the editor shows, for what to ask an agent.
  UiRequests draw_agents_ui(ui_kit::Ui& ui, const std::optional<std::string>& project);
  // The panel's contents this frame.
  agent_panel::Input panel_input(const std::optional<std::string>& project);
  // The one-line agent status for the tray and the native panels.
  agent_panel::Status agent_status();
  // The status as the tray's one line (none with no agent to speak of), and
  // whether it changed since the last look.
  const std::optional<std::string>& status_line() const { return status_line_; }
  bool take_status_change() { return std::exchange(status_changed_, false); }

  // Whether `client` has an agent session open now.
  bool has_live_session(setup::Client client) const;
  // The connected clients, then the other allowed agents; those with
  // sessions first.
  std::vector<AgentRow> agent_rows() const;
  // Takes an agent's permission back: a connected client (`label` none)
  // also loses the program's entry in its settings, on the "agent-remove"
  // thread. Its labels are refused for the rest of this run.
  void disconnect(const std::optional<std::string>& label, std::optional<setup::Client> client);
  // Restarts a desktop client so it reads its settings again, or opens it.
  void restart_client_app(setup::Client client);
  // What the Agents settings page shows this frame.
  AgentsPageInput page_input();

  // The checks every new request passes before it is routed, held or
  // refused.
  void admit(AgentRequest request);
  // Routing of one admitted call; also used when held calls are let through.
  void dispatch_call(AgentRequest request);
  // Sends a call to the application's job tools or the editor's tools.
  void route_to_editor(AgentRequest request);
  // Whether a call for the editor waits its turn: edits always do when
  // others are ahead; with an edit under way every call for the editor
  // does, but for the job queries.
  bool waits_turn(std::string_view tool);
  // The frame's share of the queued edits, and each waiting caller told
  // its place.
  void run_edits();
  // Adds a label to the allowed agents when a connected client's
  // installation carries its fingerprint.
  void grant_connected_agent(std::string_view label);

 private:
  void follow_listener();
  void poll_waiting();
  // The steps of looking at the waiting calls.
  bool waits_for_question(const WaitingCall& w) const;
  void give_up_unanswered_question(Clock::time_point now);
  void drop_given_up_calls();
  void tell_asked(WaitingCall& w, Clock::time_point& told, bool record, Clock::time_point now);
  bool still_waiting(WaitingCall& w, Clock::time_point now);
  bool recording_start_waits(WaitingCall& w, RecordingStart& start, Clock::time_point now);
  bool recording_end_waits(WaitingCall& w, RecordingEnd& end, Clock::time_point now);
  bool project_open_waits(WaitingCall& w, ProjectOpen& o, Clock::time_point now);
  void release_use_waits(const std::string& label, bool allowed);
  void ask_next();
  void drain_sessions();
  void drain_calls();
  void note_activity(const AgentRequest& request);
  // The recording tools.
  void record_start(AgentRequest request);
  void begin_recording(AgentRequest request, const record::RecordRequest& wanted);
  void record_stop(AgentRequest request);
  void record_control(AgentRequest request);
  std::optional<Reply> check_owner(const AgentRequest& request) const;
  // The screen tools: their checks, arguments and worker.
  struct ScreenCall;
  void screen_tool(AgentRequest request);
  // Passes the person's message on to the makers on an "agent-feedback" worker.
  void send_feedback(AgentRequest request);
  // Runs `work` as a job behind the window of that name, the call waiting
  // for its reply; the job's answer completes the call's reply on the window
  // thread (none: the call was called off before the work began). A thread
  // that cannot start answers the call with "Couldn't start: …"; false then.
  // The work looks at its call's cancellation, which the quit sets as it
  // ends the agents' connections; `at_quit` says what the quit then does
  // with it.
  bool start_call_job(AgentRequest& request, const char* name, AtQuit at_quit,
                      std::function<std::optional<Reply>()> work);
  // Stops a pointer or keyboard action that is no longer allowed.
  void follow_hands();
  void follow_recording();
  void trim_waits();
  void trim_answered();
  void decide_trim(const record::TrimPlan& plan, const Reply& reply);
  void note_recording_activity(const AgentRequest& request, double extra);
  void follow_setup();
  void take_in_setup(const Connect::Finished& finished);
  void follow_connection();
  // The answer to a held start or stop, or none while it waits on.
  std::optional<Reply> start_report(const RecordingStart& wait, Clock::time_point now);
  std::optional<Reply> end_report(const RecordingEnd& wait, Clock::time_point now);
  Reply status(bool catalog_differs);
  bool allowed(std::string_view label) const;
  bool is_declined(std::string_view label) const;

  Host& host_;
  std::string pipe_name_;
  std::unique_ptr<AgentServer> server_;
  std::optional<std::string> start_failure_;
  Clock::time_point failed_at_{};
  std::vector<WaitingCall> waiting_;
  // Time the editor's tools took in this turn, and when the turn began.
  Clock::duration edits_spent_{};
  Clock::time_point turn_began_{};
  std::optional<Question> question_;
  std::vector<std::string> declined_;
  bool paused_ = false;
  std::vector<AgentSession> sessions_;
  std::map<std::string, Clock::time_point> last_activity_;
  std::deque<AgentActivity> activity_;
  std::optional<record::AgentRecording> recording_;
  // The trim's edit once it was made, waiting for its answer (the edit is
  // answered when it is saved): its recording, its plan and the answer.
  struct TrimSent {
    std::uint64_t number = 0;
    record::TrimPlan plan;
    Pending answer;
  };
  std::optional<TrimSent> trim_sent_;
  // The call whose edit is being applied a slice a frame (connection, call
  // id): a caller that gives up on it has it stopped, so that what it is
  // told (nothing, or that it was cancelled) stays true.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> batch_call_;
  bool shown_change_ = false;
  std::uint64_t recordings_ = 0;
  std::optional<std::filesystem::path> recent_at_start_;
  // The pointer and keyboard action running, or the last one.
  struct HandsAction {
    std::string label;
    std::uint64_t recording = 0;
    Cancellation cancellation;
    bool drives = true;  // a cue moves nothing while driving is off
  };
  std::shared_ptr<hands::Cells> hands_;
  std::shared_ptr<reading::LookCells> look_;
  std::optional<HandsAction> hands_action_;
  Connect connect_;
  // The icons of the clients' programs, read once each; 0: none.
  std::map<std::filesystem::path, ui_kit::Id> program_icons_;
  std::optional<ConnectSheet> sheet_;
  ConnectSheet last_sheet_;
  std::optional<std::string> status_line_;
  bool status_changed_ = false;  // where the sheet was when it closed
  std::optional<ui_kit::Rect> panel_;  // the open panel's anchor
  // The calls' jobs, answered in `pump`. Each owns what it works on (the
  // cells it shares), so nobody waits for one: a bridge that goes lets them
  // end behind it.
  WindowJobs workers_;
};

}  // namespace palvoro::agents
