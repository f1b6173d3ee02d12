#include "app/src/app/agent_host.h"

#include <fmt/format.h>

#include "agent/src/wire/ended_jobs.h"
#include "agent/src/wire/pipe.h"
#include "app/src/app/app.h"
#include "base/src/fsutil.h"
#include "recorder/src/recorder.h"
#include "platform/src/host/desktop.h"
#include "platform/src/screen/screen_stream.h"
#include "base/src/log.h"
#include "app/src/app/capture_windows.h"
#include "app/src/app/feedback/feedback_report.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/agent/editor_transcriber.h"
#include "editor/src/agent/entry.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/editor_narration.h"
#include "editor/src/agent/project_tools.h"
#include "editor/src/session/editor.h"
#include "editor/src/takes/record_part.h"
#include "editor/src/takes/take_recorder.h"
#include "recording-format/src/metadata.h"
#include "ui-kit/src/widgets/toast.h"
#include "updater/src/client/config.h"

namespace palvoro::agents {

namespace {

class AppHost : public Host {
 public:
  AppHost(app::App& app, app::WindowControl& window, ui_kit::Host& ui, actions::Wake wake)
      : app_(app), window_(window), ui_(ui), wake_(std::move(wake)) {}
  // The jobs are stopped with the program; their agents hear what became
  // of each at their next call.
  ~AppHost() override { note_ended(jobs_.stop_for_exit()); }
  void note_jobs_cut_off() override { note_ended(jobs_.cut_off_notes()); }

  settings::Settings& settings() override { return app_.settings_mut(); }
  void save_settings() override { app_.save_settings(); }
  void repaint_after(std::chrono::milliseconds delay) override { window_.repaint_after(delay); }
  // The work between frames looks at agents' calls too (`App::between_frames`).
  void agents_after(std::chrono::milliseconds delay) override { window_.work_after(delay); }
  AgentServer::Wake waker() override { return wake_; }

  std::uint64_t open_prompt(const Prompt& prompt) override {
    // The question stays as long as the agent waits for its answer.
    ui_kit::feedback::Toast t(ui_kit::feedback::Tone::Neutral, prompt.title);
    t.duration = std::chrono::duration<double>(kQuestionTimeout).count();
    t = ui_kit::feedback::toast_action(ui_kit::feedback::toast_detail(std::move(t), prompt.body), prompt.button);
    const std::uint64_t seq = ui_kit::feedback::push_toast(ui_, std::move(t));
    app_.show_main_window(/*for_question=*/true);
    window_.request_attention();
    return seq;
  }
  // A question whose calls are gone, answered or timed out leaves the
  // screen, so that the next one is the only one asked.
  void close_prompt(std::uint64_t prompt) override { ui_kit::feedback::dismiss_toast(ui_, prompt); }
  std::optional<FeedbackSend> feedback_sender() override {
    const auto& client = app_.agent_feedback_client();
    if (!client) return std::nullopt;
    return FeedbackSend([client = *client](const json::Value& body) -> Result<std::string> {
      auto sent = client.send(body);
      if (auto* e = std::get_if<app::BackendError>(&sent)) return fail(e->message());
      return std::get<std::string>(std::move(sent));
    });
  }
  json::Value feedback_details() override { return app_.agent_feedback_details(); }
  void settings_changed() override { app_.sync_native_status(); }
  void notify(std::string title, std::string detail) override {
    ui_kit::feedback::Toast t(ui_kit::feedback::Tone::Neutral, std::move(title));
    ui_kit::feedback::push_toast(ui_, ui_kit::feedback::toast_detail(std::move(t), std::move(detail)));
  }

  std::optional<std::filesystem::path> open_project_folder() override {
    const app::EditorSession* e = app_.editor();
    if (!e) return std::nullopt;
    if (auto f = e->folder()) return f;
    return e->recording();
  }
  std::optional<std::filesystem::path> open_editor_path() override {
    const app::EditorSession* e = app_.editor();
    if (!e) return std::nullopt;
    // The project's folder as it is now: a rename or a save as moves it
    // away from the path the session was opened with.
    if (auto folder = e->folder()) return folder;
    return e->path();
  }
  bool asking_to_save() override { return app_.asking_unsaved(); }
  bool desktop_asking() override { return app_.asking_desktop(); }
  bool desktop_asks_for_input() override { return platform::screen::pictures_from_stream(); }
  std::optional<bool> desktop_keeps_input_grant() override { return platform::screen::remote_input_kept(); }
  bool edit_batch_running() override {
    app::EditorSession* e = app_.editor();
    return e && e->editor() && e->editor()->agent_batch;
  }
  bool advance_edit_batch(Clock::time_point until) override {
    app::EditorSession* e = app_.editor();
    return e && e->editor() && advance_agent_batch(*e->editor(), until);
  }
  void stop_edit_batch() override {
    if (app::EditorSession* e = app_.editor(); e && e->editor()) stop_agent_batch(*e->editor());
  }
  bool open_withdrawn(const std::filesystem::path& path) override {
    return app_.open_withdrawn(path);
  }
  std::optional<std::string> open_refusal(const std::filesystem::path& path) override {
    return app_.open_refusal(path);
  }
  bool opening_project() override { return app_.opening_project(); }
  std::vector<std::string> open_notices() override {
    const app::EditorSession* e = app_.editor();
    return e ? e->notices() : std::vector<std::string>();
  }
  bool recorder_idle() override { return std::holds_alternative<app::rec::Idle>(app_.recording()); }
  std::optional<std::string> editor_busy() override {
    if (app_.quitting() || app_.quit_request()) return "Palvoro is putting the open project away; try again in a moment.";
    app::EditorSession* e = app_.editor();
    if (e && e->editor()) return busy_message(*e->editor(), jobs_);
    return std::nullopt;
  }
  void open_path(const std::filesystem::path& path) override { app_.open_project(path); }
  void new_project(const std::filesystem::path& source) override { app_.new_project_for_agent(source); }
  std::optional<MadeProject> last_made_project() override {
    const auto& made = app_.last_made_project();
    if (!made) return std::nullopt;
    return MadeProject{made->source, made->folder};
  }
  bool importing() override { return app_.importing(); }
  std::optional<std::filesystem::path> project_folder() override {
    const app::EditorSession* e = app_.editor();
    return e ? e->folder() : std::nullopt;
  }
  std::optional<std::size_t> open_recording_clicks() override {
    palvoro::Editor* editor = open_editor();
    if (!editor) return std::nullopt;
    return editor->project->recording.clicks.size();
  }
  void trash_open_project(const std::string& agent,
                          std::function<void(std::variant<std::filesystem::path, std::string>)> then) override {
    app::EditorSession* e = app_.editor();
    if (!e || !e->editor()) return then(std::string("no project is open"));
    trash_for_agent(*e->editor(), agent, std::move(then));
  }
  ToolOutcome editor_tool(const AgentInfo& agent, std::string_view tool, const json::Value& args) override {
    app::EditorSession* e = app_.editor();
    // The caller names its edits' undo steps.
    return dispatch_editor_tool(e ? e->editor() : nullptr, &ui_, agent, tool, args);
  }
  ToolOutcome job_tool(const AgentInfo& agent, std::string_view tool, const json::Value& args) override {
    app::EditorSession* e = app_.editor();
    return dispatch_job_tool(e ? e->editor() : nullptr, agent, jobs_, tool, args);
  }
  void tick_jobs() override {
    app::EditorSession* e = app_.editor();
    // The word editor transcribes through the same editor work as the agents.
    if (e && e->editor() && !e->editor()->transcriber)
      e->editor()->transcriber = agents::editor_transcriber(jobs_, *e->editor());
    agents::tick_jobs(jobs_, e ? e->editor() : nullptr, &ui_);
    // The narration pane speaks through the same editor work as the agents.
    if (e && e->editor()) narration_ui::tick(jobs_, *e->editor());
    if (jobs_.running_count() > 0) window_.repaint_after(std::chrono::milliseconds(100));
  }
  json::Value running_jobs() override { return jobs_.running_summaries(); }
  static void note_ended(const std::vector<wire::EndedJob>& ended) {
    if (ended.empty()) return;
    if (auto noted = wire::note_ended_jobs(wire::ended_jobs_path(wire::pipe_name()), ended); !noted)
      log::line("agents", "couldn't note the jobs the end stopped: " + noted.error().to_string());
  }
  std::vector<JobRow> job_rows() override { return jobs_.rows(); }
  Reply cancel_job(const std::string& id) override {
    app::EditorSession* e = app_.editor();
    return cancel_job_for_person(e ? e->editor() : nullptr, jobs_, id);
  }
  void warn(std::string text) override {
    ui_kit::feedback::Toast t(ui_kit::feedback::Tone::Danger, std::move(text));
    t.duration = 4.5;
    ui_kit::feedback::push_toast(ui_, std::move(t));
  }
  record::Targets targets() override {
    record::Targets t = record::current_targets();
    t.desktop_picks_windows = app_.desktop_picks_windows();
    // What the Permissions page shows, so agents and the person read one answer.
    using K = onboarding::PermissionKind;
    const auto words = app_.permission_words();
    const auto word = [&](K k) { return std::string(words[std::size_t(k)]); };
    t.permissions = {word(K::Accessibility), word(K::Camera), word(K::InputMonitoring), word(K::Microphone),
                     word(K::ScreenRecording)};
    return t;
  }
  std::string accessibility_permission() override {
    return std::string(app_.permission_words()[std::size_t(onboarding::PermissionKind::Accessibility)]);
  }
  std::string how_to_stop(const record::RecordTarget& target) override {
    if (app_.tray_shown()) return record::kStopFromTray;
    const settings::TargetKind kind = std::holds_alternative<record::WindowTarget>(target) ? settings::TargetKind::window
                                      : std::holds_alternative<record::AreaTarget>(target) ? settings::TargetKind::area
                                                                                           : settings::TargetKind::display;
    return "Stop it any time with " + app_.stop_ways_for(kind) + ".";
  }

  app::ChosenTarget chosen_target(const record::RecordRequest& r) const {
    app::ChosenTarget target;
    if (auto* d = std::get_if<record::DisplayTarget>(&r.target)) {
      target.display_id = d->id;
    } else if (auto* w = std::get_if<record::WindowTarget>(&r.target); w && (w->ask || app_.desktop_picks_windows())) {
      // The desktop's dialog picks the window as the take starts, as in
      // the person's own Window take: X's id of it means nothing there.
      target = app_.window_picked_by_desktop();
    } else if (auto* w = std::get_if<record::WindowTarget>(&r.target)) {
      target.capture = capture_target::Window{w->window.id};
      target.display_id = w->display;
      target.highlight = area_cover::AreaTarget{area_cover::AreaTarget::Window{w->window.id}};
    } else {
      const auto& a = std::get<record::AreaTarget>(r.target);
      const Rect rect{a.x, a.y, a.width, a.height};
      target.capture = capture_target::Area{rect};
      target.display_id = a.display;
      target.highlight = area_cover::AreaTarget{area_cover::AreaTarget::Area{rect}};
    }
    return target;
  }

  // The start reads the devices and the countdown from the settings: the
  // agent's choices stand in for the person's while `start` runs only.
  template <typename Start>
  void with_agent_choices(const record::RecordRequest& r, Start start) {
    settings::Settings& s = app_.settings_mut();
    const auto kept = std::make_tuple(s.capture_microphone, s.microphone_id, s.capture_camera, s.camera_id,
                                      s.capture_system_audio, s.countdown, s.countdown_secs);
    s.capture_microphone = r.microphone;
    if (r.microphone_id) s.microphone_id = r.microphone_id;
    s.capture_camera = r.camera;
    if (r.camera_id) s.camera_id = r.camera_id;
    s.capture_system_audio = r.system_audio;
    s.countdown = true;
    s.countdown_secs = r.countdown;
    start();
    std::tie(s.capture_microphone, s.microphone_id, s.capture_camera, s.camera_id, s.capture_system_audio, s.countdown,
             s.countdown_secs) = kept;
  }

  std::optional<std::string> recording_refusal() override { return app_.recording_space_refusal(); }
  std::optional<std::string> start_recording(const record::RecordRequest& r) override {
    // The window takes its asked size before the countdown, so the take
    // records it at that size.
    if (const auto& resize = r.resize) {
      if (auto moved = platform::desktop::move_resize_window(
              resize->window, static_cast<std::int32_t>(std::lround(resize->x)),
              static_cast<std::int32_t>(std::lround(resize->y)), static_cast<std::uint32_t>(resize->width),
              static_cast<std::uint32_t>(resize->height));
          !moved)
        log::line("agents", "couldn't size the window: " + moved.error().to_string());
    }
    // A window picked on the desktop's dialog is out of the pointer tools'
    // reach: nothing to ask the person about.
    const auto* window = std::get_if<record::WindowTarget>(&r.target);
    app_.set_agent_drives_next_take(app_.settings().agents_drive && !(window && window->ask));
    with_agent_choices(r, [&] { app_.start_recording_of(chosen_target(r)); });
    app_.set_agent_drives_next_take(false);
    if (std::holds_alternative<app::rec::CountingDown>(app_.recording())) return std::nullopt;
    if (const auto& refused = app_.start_refusal()) return *refused;
    return app_.launcher_notice().value_or(std::string());
  }

  // ---- a part an agent records into the open project

  palvoro::Editor* open_editor() {
    app::EditorSession* e = app_.editor();
    palvoro::Editor* editor = e ? e->editor() : nullptr;
    return editor && editor->project ? editor : nullptr;
  }
  // Which project is open: the editor and its recording.
  static std::string project_key(const palvoro::Editor& editor) {
    return fmt::format("{}|{}", static_cast<const void*>(&editor), editor.project->project.recording.string());
  }

  std::variant<PlannedPart, Reply> plan_part(const json::Value& part) override {
    palvoro::Editor* editor = open_editor();
    if (!editor) return Reply::error_with_text("no_project", record::kPartNeedsProject);
    if (auto busy = busy_message(*editor, jobs_)) return Reply::error_with_text("busy", *busy);
    auto plan = part_recording_plan(*editor, json::Value{{"part", part}});
    if (auto* refused = std::get_if<Reply>(&plan)) return std::move(*refused);
    auto metadata = Metadata::read(editor->project->project.recording);
    if (!metadata) return plain_failure("Couldn't read the project's recording: " + metadata.error().to_string());
    const std::filesystem::path& folder = editor->project->project.recording;
    const take_recorder::CaptureFlags flags = take_recorder::capture_flags(*metadata);
    // The computer's sound as the part's recorder order will have it.
    const bool system_audio = take_recorder::build_config(folder, *metadata, CaptureChoices::read(folder), {},
                                                          std::nullopt, flags.camera, flags.microphone)
                                  .capture_system_audio;
    PlannedPart out;
    out.planned = {part, std::get<agents::PartPlan>(plan).second, project_key(*editor)};
    out.sound = {flags.camera, flags.microphone, system_audio};
    return out;
  }

  std::optional<Reply> start_part(const record::RecordRequest& r) override {
    palvoro::Editor* editor = open_editor();
    if (!editor || !r.part || project_key(*editor) != r.part->project)
      return Reply::error("project_changed",
                          "The project changed while waiting for recording consent. Retry in the intended project.");
    auto plan = part_recording_plan(*editor, json::Value{{"part", r.part->value}});
    if (auto* refused = std::get_if<Reply>(&plan)) return std::move(*refused);
    const PartPlacement place = std::get<agents::PartPlan>(plan).first;
    auto asked = takes::request_part_recording(*editor, place);
    if (auto* busy = std::get_if<std::string>(&asked)) return Reply::error_with_text("busy", *busy);
    // The application records this part, not the editor's own take recorder.
    editor->agent_part.reset();
    const auto& reply = std::get<takes::PartRequestReply>(asked);
    const std::filesystem::path folder = editor->project->project.recording;
    auto metadata = Metadata::read(folder);
    if (!metadata) return plain_failure("Couldn't read the project's recording: " + metadata.error().to_string());
    AgentPart part{folder, place, reply.known_takes, 0};
    for (const Session& session : metadata->sessions)
      part.first_new_session = std::max(part.first_new_session, session.index + 1);
    app::PartAsk ask;
    ask.folder = folder;
    ask.retake_of = reply.replaced_take;
    ask.camera = r.camera;
    ask.microphone = r.microphone;
    ask.picked = chosen_target(r);
    std::optional<std::string> refused;
    const auto* window = std::get_if<record::WindowTarget>(&r.target);
    app_.set_agent_drives_next_take(app_.settings().agents_drive && !(window && window->ask));
    with_agent_choices(r, [&] { refused = app_.record_part(ask); });
    app_.set_agent_drives_next_take(false);
    if (refused) return Reply::error_with_text("record_failed", *refused);
    if (!std::holds_alternative<app::rec::CountingDown>(app_.recording()) && app_.start_refusal())
      return Reply::error_with_text("record_failed", *app_.start_refusal());
    agent_part_ = std::move(part);
    return std::nullopt;
  }

  std::variant<std::filesystem::path, std::string> join_part() override {
    // The recorder hid the window for the take: it comes back, as after the
    // editor's own takes.
    app_.show_main_window();
    auto part = agent_part_;
    palvoro::Editor* editor = open_editor();
    if (!part || !editor || editor->project->project.recording != part->folder)
      return std::string("The project was closed before the part could go into it.");
    auto joined = takes::join_new_takes(*editor, part->folder, part->first_new_session, part->place);
    if (auto* failed = std::get_if<std::string>(&joined))
      return "The part was recorded but couldn't go into the edit: " + *failed;
    if (std::get<std::size_t>(joined) == 0)
      return std::string("The recording was thrown away (the person discarded it, or nothing was recorded).");
    auto folder = open_project_folder();
    return folder ? *folder : part->folder;
  }

  std::vector<Session> take_sessions(bool part) override {
    palvoro::Editor* editor = open_editor();
    if (!editor) return {};
    auto metadata = Metadata::read(editor->project->project.recording);
    if (!metadata) return {};
    std::vector<Session> out;
    for (Session& session : metadata->sessions)
      if (!part || (agent_part_ && session.index >= agent_part_->first_new_session)) out.push_back(std::move(session));
    return out;
  }

  std::variant<PartFound, std::string> locate_part() override {
    palvoro::Editor* editor = open_editor();
    if (!editor || !agent_part_) return std::string("the project was closed");
    auto found = takes::find_new_part(*editor, agent_part_->known_takes);
    if (auto* why = std::get_if<std::string>(&found)) return *why;
    const auto& part = std::get<takes::NewPart>(found);
    return PartFound{part.label, part.start_s, part.length_s};
  }
  void stop_recording(bool discard) override { app_.stop_recording(discard); }
  void toggle_pause() override { app_.toggle_pause(); }
  void restart_recording() override { app_.restart_recording(); }
  void add_marker(const std::string& label) override { app_.add_marker(label); }

  StatusFacts status_facts() override {
    StatusFacts f;
    auto [version, build] = updater::app_version();
    f.version = version;
    f.build = build;
    if (app::EditorSession* e = app_.editor(); e && e->editor()) {
      if (auto summary = project_status(*e->editor())) f.project = std::move(*summary);
    }
    const app::RecordingState& r = app_.recording();
    if (std::holds_alternative<app::rec::Choosing>(r)) {
      f.record_state = "the person is choosing what to record";
    } else if (std::holds_alternative<app::rec::CountingDown>(r)) {
      f.record_state = "counting down";
    } else if (const auto* rec = std::get_if<app::rec::Recording>(&r)) {
      f.record_state = rec->paused_since ? "paused" : "recording";
      f.take_started = rec->begun;
      f.frames_written = !rec->clock_waits;
      f.seconds = std::max(0.0, app::recording_elapsed(rec->started, rec->paused_since, rec->paused_total,
                                                       app::Clock::now()));
    } else if (!std::holds_alternative<app::rec::Idle>(r)) {
      f.record_state = "finishing";
    }
    f.take_stopped_why = app_.take_stopped_why();
    for (const auto& [folder, takes] : app_.recovered())
      f.recovered.push_back({{"name", folder.filename().string()}, {"path", folder.string()}, {"takes", takes}});
    return f;
  }

  std::shared_ptr<RecorderStatus> recording_status() override {
    const auto* rec = std::get_if<app::rec::Recording>(&app_.recording());
    if (!rec || !rec->recorder) return nullptr;
    return rec->recorder->shared_status();
  }

 private:
  app::App& app_;
  app::WindowControl& window_;
  ui_kit::Host& ui_;
  actions::Wake wake_;
  // The part an agent is recording: the recording it joins, where it goes,
  // the takes there were before it, and its first session.
  struct AgentPart {
    std::filesystem::path folder;
    PartPlacement place;
    std::vector<std::uint64_t> known_takes;
    std::uint64_t first_new_session = 0;
  };
  std::optional<AgentPart> agent_part_;
  // One registry for the whole run, kept across projects; its threads are
  // stopped and joined when the application ends.
  Jobs jobs_;
};

}  // namespace

std::unique_ptr<Host> app_host(app::App& app, app::WindowControl& window, ui_kit::Host& ui, actions::Wake wake) {
  return std::make_unique<AppHost>(app, window, ui, std::move(wake));
}

}  // namespace palvoro::agents

namespace palvoro::app {

nlohmann::json App::agent_feedback_details() const { return feedback::system_facts(version_, build_); }

void App::agent_step() {
  agents_->set_paused(agents_paused_);
  agents_->pump();
  if (agents_->take_shown_change()) window_.repaint_after(std::chrono::milliseconds(0));
}

void App::answer_agent_question(std::optional<std::pair<std::string, std::uint64_t>> pressed) {
  const auto& question = agents_->question();
  if (!question) return;
  const std::uint64_t prompt = question->prompt;
  if (pressed && pressed->second == prompt)
    agents_->accept(prompt);
  else if (ui_kit::feedback::toast_closed_by_hand(host_, prompt))
    agents_->decline(prompt);  // closing the question says no
}

}  // namespace palvoro::app
