// The application's side of a recording: starting it, the per-frame pump
// that moves it through its states, pausing, restarting, stopping, and
// taking the finished project.

#include <unistd.h>

#include <fmt/format.h>

#include "app/src/app/accessibility_bridge.h"
#include "app/src/agents/bridge.h"
#include "app/src/app/app.h"
#include "app/src/app/app_log.h"
#include "app/src/app/capture_windows.h"
#include "app/src/native/device_monitors.h"
#include "app/src/native/displays.h"
#include "app/src/native/host.h"
#include "app/src/native/panel.h"
#include "app/src/quick_export/quick_exports.h"
#include "editor/src/session/editor.h"
#include "editor/src/takes/record_part.h"
#include "base/src/held_frames.h"
#include "base/src/log.h"
#include "project/src/speaker_notes/notes.h"
#include "platform/src/screen/screen_stream.h"
#include "platform/src/shell/file_manager.h"
#include "recorder/src/session.h"
#include "recording-format/src/metadata.h"

namespace palvoro::app {

using namespace std::chrono_literals;

namespace {
constexpr std::string_view kDesktopAsking =
    "The desktop is asking what to share. Answer its dialog to start the recording, or give up.";
constexpr std::string_view kDesktopAskingWithInput =
    "The desktop is asking what to share and whether to allow remote interaction (the agent\u2019s pointer and "
    "keyboard). Answer its dialog to start the recording, or give up.";
// How long the launcher's start button, back in Give up's place, takes no
// press: a press meant for Give up that lands a moment late starts nothing.
constexpr auto kStartRestsAfterGiveUp = std::chrono::milliseconds(600);
// The person cancelled the desktop's dialog: nothing failed.
constexpr const char* kCancelledOnDesktop = "Nothing was recorded: the desktop’s dialog was cancelled.";
constexpr const char* kVanishedStart = "Could not start recording: Palvoro couldn\u2019t prepare the capture. Try again.";
constexpr const char* kVanishedFinish =
    "Finishing the recording stopped unexpectedly. The recording is still in its folder; open it with Open Project\u2026";
}  // namespace

bool first_frames_written(const rec::Recording& r) {
  if (!r.take_session || !r.recorder) return false;
  return r.recorder->status().writing_session.load() == static_cast<std::int64_t>(*r.take_session);
}

void App::tick() {
  tick_updater();
  if (auto failed = settings_saver_->take_failure())
    launcher_notice_ = fmt::format("Couldn't save settings: {}", *failed);
  drop_closed_editor();
  if (leave_save_answer_) {
    const LeaveSaveAnswer answer = std::move(*leave_save_answer_);
    leave_save_answer_.reset();
    after_save_before_leaving(answer.saved, answer.folder, answer.name);
  }
  // The open project's in-use mark follows the session (a Save As moves it).
  if (editor_) editor_->follow_open_mark();
  pump_recording();
  shown_speaker_notes_.follow(settings_.speaker_notes);
  shown_highlight_area_.follow(settings_.highlight_area);
  shown_recording_widget_.follow(settings_.recording_widget);
  tick_capture_windows();
  tick_quick_exports();
  if (editor_) editor_->poll_background_work();
  // The link question and its notices close by themselves.
  if (pending_link_) {
    const auto now = Clock::now();
    if ((pending_link_->auto_close && now >= *pending_link_->auto_close) ||
        (!pending_link_->notice && !pending_link_->running && now - pending_link_->shown >= 60s))
      pending_link_.reset();
    else
      window_.repaint_after(250ms);
  }
  if (!pending_link_) capture_->link.reset();
  update_taskbar_presence();
  update_sleep_delay();
}

void App::update_sleep_delay() {
  const bool wish = std::holds_alternative<rec::Recording>(recording_) && !std::get<rec::Recording>(recording_).paused_since;
  if (sleep_delay_ == wish) return;
  sleep_delay_ = wish;
  host::hold_sleep_delay(wish);
}

void App::tick_quick_exports() {
  auto& exports = quick_export::on_ui_thread();
  quick_export::Requests asked = exports.poll();
  if (asked.launcher_notice) launcher_notice_ = std::move(asked.launcher_notice);
  if (asked.attention && !window_.in_front()) {
    ++attention_count_;
    window_.request_attention();
  }
  if (asked.open_project) open_project(*asked.open_project);
  // The panel's progress comes from the worker's wakes; this keeps the
  // taskbar moving between them.
  if (exports.busy()) window_.repaint_after(100ms);
}

// ---------------------------------------------------------------------------
// Starting

void App::step_aside_for_take() {
  if (settings_.film_palvoro || screen_.kind == ScreenKind::Hidden) return;
  stepped_aside_ = true;
  // Where the desktop's own dialog picks what is shared (GNOME's "Select
  // window to share"), the window is withdrawn, not minimised: the dialog
  // offers minimised windows, and the person could pick the very window
  // that stepped aside. Elsewhere it stays in the taskbar, to come back by.
  withdrawn_at_.reset();
  if (!desktop_picks_windows()) {
    window_.minimise();
    return;
  }
  withdrawn_at_ = window_.outer_bounds().value_or(editor::WindowBounds{});
  window_.set_visible(false);
}

bool App::show_editor_for_filming() {
  if (launcher_open_ || !editor_ || part_folder_ || !settings_.film_palvoro) return false;
  if (screen_.kind != ScreenKind::Editor) set_screen(Screen::of(ScreenKind::Editor));
  window_.set_visible(true);
  window_.focus();
  window_.repaint_after(30ms);
  return true;
}

void App::return_from_take() {
  if (!std::exchange(stepped_aside_, false)) return;
  const auto was = std::exchange(withdrawn_at_, std::nullopt);
  if (screen_.kind == ScreenKind::Hidden) return;
  if (!was) {
    // Brought back whichever way it went: mapped again (a part's picker
    // may have withdrawn it), out of the taskbar's minimised state, raised.
    window_.set_visible(true);
    window_.restore();
    window_.focus();
    return;
  }
  window_.set_visible(true);
  // Mapped again, the window manager may place it anew: it goes back where
  // the person had it.
  if (auto* chrome = window_.chrome(); chrome && was->width > 0 && !was->maximized)
    chrome->move_outer_to(was->x, was->y);
  window_.focus();
}

void App::keep_take_notes(const fs::path& folder, std::uint64_t session) {
  if (!capture_ || !capture_->prompter) return;
  // The notes the person reads from become the take's own, for the editor
  // to follow and align later.
  if (auto saved = speaker_notes::save_session_notes(folder, session, capture_->prompter->notes_text()); !saved)
    log_line("saving the take's speaker notes: " + saved.error().to_string());
  capture_->prompter->restart_follow();
}

void App::note_new_recording() {
  if (agents_) agents_->note_new_recording();
}

void App::begin_recording(RecorderConfig config, fs::path folder, std::uint32_t countdown_secs) {
  note_new_recording();
  step_aside_for_take();
  auto start = options_.start_recorder;
  const bool desktop_asks = desktop_asks_first() && !part_folder_;
  // The camera previews and microphone meters that run now go with the
  // launcher: the recorder opens the devices once they let go (3 s at
  // most), so that the take, not a preview, sets the camera's mode. Where
  // the desktop asks first the launcher stays for the time of its dialog,
  // and the dialog is not held back for it.
  std::vector<std::uint64_t> monitors = desktop_asks ? std::vector<std::uint64_t>() : device_monitors::snapshot();
  rec::CountingDown cd;
  cd.start_id = ++take_starts_;
  // A start cannot be interrupted; the quit takes up what it started, within
  // its own bound, and otherwise leaves it.
  cd.start = jobs_.start(
      "take-start", AtQuit::Abandon,
      [start, config = std::move(config), monitors = std::move(monitors)](const CancelFlag&) mutable -> StartResult {
        (void)device_monitors::wait_released(monitors, device_monitors::kStartWait);
        auto handle = start(std::move(config));
        if (handle) return StartResult(std::in_place_index<0>, std::move(*handle));
        // What the desktop lacks is said in plain words alone, so that it
        // fits the launcher's notice.
        if (handle.error().kind() == ErrorKind::Interrupted)
          return StartResult(std::in_place_index<1>, std::string(kCancelledOnDesktop));
        if (handle.error().kind() == ErrorKind::Unsupported)
          return StartResult(std::in_place_index<1>, handle.error().cause());
        return StartResult(std::in_place_index<1>, handle.error().to_string());
      },
      [this, id = cd.start_id](StartResult got) { take_start_answered(id, std::move(got)); });
  cd.folder = std::move(folder);
  cd.deadline = Clock::now() + std::chrono::seconds(countdown_secs);
  cd.countdown_secs = countdown_secs;
  if (desktop_asks) {
    // The desktop asks the person first, in a dialog of its own: the time
    // they take there is theirs. The launcher says so and offers to give
    // up; the countdown begins once the desktop has answered.
    // A kept answer spares the dialog: the launcher comes back only when
    // the desktop takes longer than that to answer.
    cd.asking = true;
    cd.asked_at = Clock::now();
    recording_ = std::move(cd);
  } else {
    open_start_windows(countdown_secs);
    recording_ = std::move(cd);
  }
  sync_shortcuts();
  sync_native_status();
  window_.repaint_after(30ms);
}

void App::take_start_answered(std::uint64_t id, StartResult got) {
  if (auto* cd = std::get_if<rec::CountingDown>(&recording_); cd && cd->start_id == id) {
    cd->ready = std::make_unique<StartResult>(std::move(got));
    return;
  }
  if (auto* fp = std::get_if<rec::FinishingPart>(&recording_); fp && fp->start_id == id) {
    fp->job = end_part_start(std::move(got));
    if (!fp->job.pending()) fp->result.emplace("The recorder stopped unexpectedly.");
    return;
  }
  std::optional<fs::path> folder;
  if (auto left = std::find_if(starts_given_up_.begin(), starts_given_up_.end(),
                               [&](const rec::GivenUpStart& s) { return s.id == id; });
      left != starts_given_up_.end()) {
    folder = left->folder;
    starts_given_up_.erase(left);
  }
  end_given_up_start(std::move(got), std::move(folder));
}

void App::end_given_up_start(std::optional<StartResult> got, std::optional<fs::path> folder) {
  // No folder of a take given up stays behind: the quit waits for it.
  jobs_.run("take-cancel", AtQuit::Finish, [got = std::move(got), folder = std::move(folder)](const CancelFlag&) mutable {
    if (got)
      if (auto* h = std::get_if<RecorderHandle>(&*got)) (void)std::move(*h).finish();
    if (folder) remove_recording_folder(*folder);
  });
}

void App::follow_given_up_starts() {
  std::erase_if(starts_given_up_, [](const rec::GivenUpStart& s) { return !s.start.pending(); });
  // The desktop's question is withdrawn again until each start came back:
  // a give-up made before the question was put would miss it.
  if (std::none_of(starts_given_up_.begin(), starts_given_up_.end(),
                   [](const rec::GivenUpStart& s) { return s.asking; }))
    return;
  platform::screen::give_up_asking();
  window_.repaint_after(200ms);
}

void App::enter_recording(RecorderHandle handle, const fs::path& folder, bool paused) {
  auto shared = std::make_shared<RecorderHandle>(std::move(handle));
  if (!paused) shared->resume();
  rec::Recording r;
  r.recorder = shared;
  r.folder = folder;
  r.started = Clock::now();
  r.begun = r.started;
  take_stopped_why_.reset();
  if (paused) r.paused_since = r.started;
  r.last_marker_count = shared->status().markers_added();
  // A take that runs is said to have started once its first frames are
  // written (pump_take): on a busy machine they come a while after this.
  r.say_started = !paused;
  recording_ = std::move(r);
  if (paused) access_bridge::announce("Recording ready, paused");
  show_take_windows(paused);
  (void)show_editor_for_filming();
  sync_shortcuts();
  sync_native_status();
  window_.repaint_after(30ms);
}

void App::report_start_failure(std::string text) {
  return_from_take();
  sync_shortcuts();
  sync_native_status();
  log::line("app", text);
  launcher_notice_ = std::move(text);
  show_launcher();
}

// ---------------------------------------------------------------------------
// The pump

void App::pump_recording() {
  const auto now = Clock::now();
  if (!starts_given_up_.empty()) follow_given_up_starts();
  if (auto* cd = std::get_if<rec::CountingDown>(&recording_)) {
    pump_countdown(cd, now);
    return;
  }
  if (auto* r = std::get_if<rec::Recording>(&recording_)) {
    pump_take(r, now);
    return;
  }
  if (auto* fp = std::get_if<rec::FinishingPart>(&recording_)) {
    pump_finishing_part(fp);
    return;
  }
  if (auto* f = std::get_if<rec::Finishing>(&recording_)) {
    pump_finishing(f, now);
  }
}

// The countdown: the desktop asked, then the seconds counted, then the take
// started or its failure told.
void App::pump_countdown(rec::CountingDown* cd, Clock::time_point now) {
  if (cd->asking) {
    if (!cd->start_back()) {
      // Given up before the desktop was asked: asked again until it was.
      if (cd->given_up) platform::screen::give_up_asking();
      if (!cd->asking_shown && now >= cd->asked_at + 700ms) {
        cd->asking_shown = true;
        launcher_notice_ = std::string(platform::screen::input_wanted_with_streams() ? kDesktopAskingWithInput
                                                                                    : kDesktopAsking);
        close_launcher();
        show_launcher();
      }
      window_.repaint_after(100ms);
      return;
    }
    cd->asking = false;
    if (cd->ready && !cd->given_up && std::holds_alternative<RecorderHandle>(*cd->ready)) {
      // The desktop answered and its pictures come: now the countdown.
      // The launcher closes now; the desktop's next pictures may still
      // show it for a frame or two, so the take begins a little later
      // even without a countdown.
      const Clock::duration settle =
          platform::screen::pictures_from_stream() ? Clock::duration(250ms) : Clock::duration(0);
      cd->deadline = now + std::max<Clock::duration>(std::chrono::seconds(cd->countdown_secs), settle);
      close_launcher();
      open_start_windows(cd->countdown_secs);
      window_.repaint_after(30ms);
      return;
    }
    if (cd->given_up) {
      // Nothing to tell: the person gave up. The launcher stays. A start
      // the desktop granted as they gave up is ended unrecorded.
      rec::CountingDown taken = std::move(*cd);
      recording_ = rec::Idle{};
      std::optional<RecorderHandle> granted;
      if (taken.ready)
        if (auto* h = std::get_if<RecorderHandle>(&*taken.ready)) granted.emplace(std::move(*h));
      jobs_.run("take-given-up", AtQuit::Finish,
                [folder = taken.folder, granted = std::move(granted)](const CancelFlag&) mutable {
        if (granted) (void)std::move(*granted).finish();
        if (!has_recorded_session(folder)) remove_recording_folder(folder);
      });
      return_from_take();
      sync_shortcuts();
      sync_native_status();
      close_launcher();
      launcher_start_from_ = Clock::now() + kStartRestsAfterGiveUp;
      show_launcher();
      return;
    }
    close_launcher();
    // A failure is told below at once, as any failed start.
    cd->skip_wait = true;
  }
  if (!cd->skip_wait && now < cd->deadline) {
    window_.repaint_after(30ms);
    return;
  }
  if (!cd->start_back()) {
    cd->preparing = true;
    window_.repaint_after(30ms);
    return;
  }
  rec::CountingDown taken = std::move(*cd);
  recording_ = rec::Idle{};
  // None: the start's thread never started.
  std::optional<StartResult> got;
  if (taken.ready) got.emplace(std::move(*taken.ready));
  auto clear_empty_folder = [&] {
    if (!has_recorded_session(taken.folder))
      jobs_.run("take-folder-clear", AtQuit::Finish,
                [folder = taken.folder](const CancelFlag&) { remove_recording_folder(folder); });
  };
  if (part_folder_) {
    // A part's folder is the project's recording: it stays as it is.
    if (auto* e = got ? std::get_if<std::string>(&*got) : nullptr) {
      push_toast(4, "Couldn’t record the part", *e, 8.0);
      end_part(false, *e);
      return;
    }
    if (!got) {
      end_part(false, std::string(kVanishedStart));
      return;
    }
  }
  if (!got) {
    clear_empty_folder();
    report_start_failure(kVanishedStart);
    return;
  }
  if (auto* e = std::get_if<std::string>(&*got)) {
    clear_empty_folder();
    report_start_failure(*e == kCancelledOnDesktop ? *e : "Could not start recording: " + *e);
    return;
  }
  enter_recording(std::move(std::get<RecorderHandle>(*got)), taken.folder, false);
}

// A take that runs: its first picture starts the clock, its messages reach
// the control bar, and a recorder that ended stops it.
void App::pump_take(rec::Recording* r, Clock::time_point now) {
  const std::uint64_t markers = r->recorder->status().markers_added();
  // A marker dropped by its shortcut, the control bar or an agent is
  // heard as it lands, since nothing on the screen need have the focus.
  if (markers > r->last_marker_count) access_bridge::announce("Marker added");
  r->last_marker_count = markers;
  std::optional<std::string> message;
  while (auto m = r->recorder->next_message()) {
    if (auto* w = std::get_if<RecorderWarning>(&*m)) message = w->message;
    if (auto* e = std::get_if<RecorderError>(&*m)) message = e->message;
    if (auto* resumed = std::get_if<RecordingResumed>(&*m)) {
      r->take_session = resumed->session;
      keep_take_notes(r->folder, resumed->session);
    }
  }
  if (r->clock_waits && first_frames_written(*r)) {
    // The take's first frames are written: its clock starts now, and only
    // now is it said to have started (a click from here on is in it).
    r->clock_waits = false;
    r->started = now;
    r->paused_total = {};
    if (r->paused_since) r->paused_since = now;
    if (std::exchange(r->say_started, false)) {
      log_line("the take's first frames are written: recording started");
      access_bridge::announce("Recording started");
    }
  }
  if (message) {
    notice_on_control_bar(*message);
    r->last_message = message;
    recorder_message_ = message;
    launcher_notice_ = message;
  }
  if (r->recorder->is_finished() && r->recorder->status().stopped_by_desktop.load()) {
    // The person stopped sharing from the desktop's own indicator: the
    // take is kept and opens, as Stop would have it.
    while (r->recorder->next_message()) {
    }
    recorder_message_.reset();
    stop_recording(false);
    window_.repaint_after(50ms);
  } else if (r->recorder->is_finished()) {
    while (auto m = r->recorder->next_message()) {
      if (auto* w = std::get_if<RecorderWarning>(&*m)) recorder_message_ = w->message;
      if (auto* e = std::get_if<RecorderError>(&*m)) recorder_message_ = e->message;
    }
    stopped_early_ = std::exchange(recorder_message_, std::nullopt);
    if (!stopped_early_) stopped_early_ = std::string("The recorder stopped.");
    take_stopped_why_ = stopped_early_;
    stop_recording(false);
    window_.repaint_after(50ms);
  } else {
    sync_native_status();
    // The take's clock and messages show on the control bar and the tray,
    // not in the main window: the pump comes back without a frame.
    window_.work_after(50ms);
  }
}

// A part being finished into the project it belongs to.
void App::pump_finishing_part(rec::FinishingPart* fp) {
  if (!fp->result) {
    window_.repaint_after(50ms);
    return;
  }
  const bool kept = fp->kept;
  end_part(kept, std::move(*fp->result));
}

// A take being finished into a project of its own, step by step.
void App::pump_finishing(rec::Finishing* f, Clock::time_point now) {
  if (f->done_until) {
    if (now >= *f->done_until) {
      recording_ = rec::Idle{};
      sync_shortcuts();
      sync_native_status();
    }
    window_.repaint_after(100ms);
    return;
  }
  if (!f->outcome) {
    window_.repaint_after(50ms);
    return;
  }
  const FinishOutcome got = std::move(*f->outcome);
  f->outcome.reset();
  if (const auto* failed = std::get_if<FinishFailed>(&got)) {
    const std::optional<std::string> failure = failed->text;
    recording_ = rec::Idle{};
    stopped_early_.reset();
    log_line("finishing the recording failed: " + *failure);
    take_stopped_why_ = failure;
    sync_shortcuts();
    return_from_take();
    launcher_notice_ = *failure;
    show_launcher();
    sync_native_status();
    return;
  }
  const ProjectMade& made = std::get<ProjectMade>(got);
  finishing_done(made.folder);
  if (made.dropped_frames) push_toast(1, "Some frames were dropped", *made.dropped_frames, 12.0);
}

void App::finishing_done(const fs::path& project) {
  // The take is a project on disk now, which the editor's status shows;
  // readers are told once, here, not each time a project opens.
  access_bridge::announce("Saved");
  auto* f = std::get_if<rec::Finishing>(&recording_);
  if (f) {
    f->step = std::max<std::uint8_t>(f->step, 2);
    if (f->panel) finishing::opening_editor(*f->panel);
    f->done_until = Clock::now() + 500ms;
  }
  // An agent's take that was asked to stay closed is kept, not opened.
  const agents::record::AgentRecording* agent_take =
      agents_ && agents_->agent_recording() ? &*agents_->agent_recording() : nullptr;
  const bool agent_keeps_closed = agent_take && !agent_take->outcome && !agent_take->part && !agent_take->open;
  if (quit_request_ || agent_keeps_closed) {
    settings::push_recent(settings_.recent, project);
    save_settings();
  } else if (settings_.quick_export_widget) {
    settings::push_recent(settings_.recent, project);
    save_settings();
    quick_export::offer(project);
  } else if (settings_.after_recording == settings::AfterRecording::show_in_file_manager) {
    settings::push_recent(settings_.recent, project);
    save_settings();
    platform::shell::show_in_file_manager(project);
  } else {
    // The project is listed before it opens: the opening may wait behind
    // the question about the open project's unsaved changes, and the take
    // exists all the same.
    settings::push_recent(settings_.recent, project);
    save_settings();
    open_project(project);
  }
  if (auto* still = std::get_if<rec::Finishing>(&recording_)) set_finishing_step(*still, 3);
  if (stopped_early_) {
    push_toast(1, "The recording stopped early", std::exchange(stopped_early_, std::nullopt), 4.5);
  }
  return_from_take();
  sync_native_status();
  window_.repaint_after(100ms);
}

void App::begin_finishing(WindowJob job) {
  rec::Finishing f;
  f.job = std::move(job);
  f.panel = finishing::open(panel::display_under_cursor());
  panel::show_inactive(f.panel->panel);
  recording_ = std::move(f);
}

void App::finishing_progressed(FinishProgress progress) {
  auto* f = std::get_if<rec::Finishing>(&recording_);
  if (!f) return;
  set_finishing_step(*f, progress.step);
  sync_native_status();
  window_.repaint_after(50ms);
}

void App::finishing_answered(FinishOutcome outcome) {
  if (auto* f = std::get_if<rec::Finishing>(&recording_)) f->outcome = std::move(outcome);
}

void App::set_finishing_step(rec::Finishing& f, std::uint8_t step) {
  // The step only moves forward.
  f.step = std::max(f.step, step);
  if (f.panel) finishing::set_stage(*f.panel, f.step);
}

// ---------------------------------------------------------------------------
// Commands on a recording

void App::stop_recording(bool discard) {
  end_restart_countdown();
  if (std::holds_alternative<rec::Recording>(recording_))
    access_bridge::announce(discard ? "Recording discarded" : "Recording stopped");
  if (part_folder_ && (std::holds_alternative<rec::CountingDown>(recording_) ||
                       std::holds_alternative<rec::Recording>(recording_))) {
    stop_part(discard);
    return;
  }
  RecordingState state = std::exchange(recording_, rec::Idle{});
  if (auto* cd = std::get_if<rec::CountingDown>(&state)) {
    if (cd->asking) {
      platform::screen::give_up_asking();
      close_launcher();
    }
    // The start may still be on its way: once it is back, what it started
    // is ended behind the window and no folder is left.
    if (cd->ready || !cd->start.pending()) {
      end_given_up_start(cd->ready ? std::optional<StartResult>(std::move(*cd->ready)) : std::nullopt, cd->folder);
    } else {
      starts_given_up_.push_back({cd->start_id, std::move(cd->start), cd->folder, cd->asking});
    }
  } else if (auto* r = std::get_if<rec::Recording>(&state)) {
    if (discard) {
      jobs_.run("take-discard", AtQuit::Finish, [handle = r->recorder, folder = r->folder](const CancelFlag&) {
        (void)std::move(*handle).finish();
        remove_recording_folder(folder);
      });
    } else {
      // The take becomes a project: the person's work, waited for whole.
      WindowJob job = jobs_.stream<FinishProgress>(
          "finish-project", AtQuit::Finish,
          [handle = r->recorder, folder = r->folder, snapshot = settings_](
              const CancelFlag&, const Reports<FinishProgress>& reports) -> FinishOutcome {
            held_frames::hold_until_quit("finish-project");  // a test hook, off unless set
            auto made = finish_into_project(std::move(*handle), folder, snapshot,
                                            [&] { (void)reports.send(FinishProgress{1}); });
            if (auto* p = std::get_if<fs::path>(&made)) {
              auto meta = Metadata::read(folder);
              return ProjectMade{*p, meta ? dropped_frames_note(*meta) : std::nullopt};
            }
            return FinishFailed{std::get<std::string>(made)};
          },
          [this](FinishProgress progress) { finishing_progressed(progress); },
          [this](FinishOutcome outcome) { finishing_answered(std::move(outcome)); });
      const bool started = bool(job);
      begin_finishing(std::move(job));
      if (!started) finishing_answered(FinishFailed{kVanishedFinish});
    }
  } else {
    recording_ = std::move(state);
  }
  if (!std::holds_alternative<rec::CountingDown>(recording_) && !std::holds_alternative<rec::Recording>(recording_)) {
    capture_->close_recording_windows();
    panel::set_film_own_windows(false);
  }
  // A take thrown away leaves nothing to open: the window comes back now.
  if (std::holds_alternative<rec::Idle>(recording_)) return_from_take();
  sync_shortcuts();
  sync_native_status();
  window_.repaint_after(50ms);
}

// A part ends on a worker: the recorder is finished there (or a start still
// on its way is waited for and ended), and the outcome comes back to the
// pump. What happens to a take that is not kept is the editor's decision.
void App::stop_part(bool discard) {
  RecordingState state = std::exchange(recording_, rec::Idle{});
  rec::FinishingPart fp;
  if (auto* cd = std::get_if<rec::CountingDown>(&state)) {
    if (cd->ready || !cd->start.pending()) {
      fp.job = end_part_start(cd->ready ? std::optional<StartResult>(std::move(*cd->ready)) : std::nullopt);
    } else {
      fp.start = std::move(cd->start);
      fp.start_id = cd->start_id;
    }
  } else if (auto* r = std::get_if<rec::Recording>(&state)) {
    fp.kept = !discard;
    fp.job = jobs_.start(
        "finish-part", AtQuit::Finish,
        [handle = r->recorder](const CancelFlag&) -> std::optional<std::string> {
          auto done = std::move(*handle).finish();
          return done ? std::nullopt : std::optional<std::string>(done.error().to_string());
        },
        [this](std::optional<std::string> failure) { answer_part(std::move(failure)); });
  }
  if (!fp.start.pending() && !fp.job.pending()) fp.result.emplace("The recorder stopped unexpectedly.");
  recording_ = std::move(fp);
  capture_->close_recording_windows();
  panel::set_film_own_windows(false);
  sync_shortcuts();
  sync_native_status();
  window_.repaint_after(50ms);
}

WindowJob App::end_part_start(std::optional<StartResult> got) {
  return jobs_.start(
      "part-cancel", AtQuit::Finish,
      [got = std::move(got)](const CancelFlag&) mutable -> std::optional<std::string> {
        if (got)
          if (auto* h = std::get_if<RecorderHandle>(&*got)) (void)std::move(*h).finish();
        return std::nullopt;
      },
      [this](std::optional<std::string> failure) { answer_part(std::move(failure)); });
}

void App::answer_part(std::optional<std::string> failure) {
  if (auto* fp = std::get_if<rec::FinishingPart>(&recording_)) fp->result = std::move(failure);
}

void App::end_part(bool kept, std::optional<std::string> failure) {
  recording_ = rec::Idle{};
  const std::optional<fs::path> folder = std::exchange(part_folder_, std::nullopt);
  const std::optional<PartJoin> joins = std::exchange(capture_->person_part, std::nullopt);
  if (editor_ && editor_->editor()) editor_->editor()->part_recording = false;
  // A part thrown away keeps its take in the recording, out of the video:
  // the Parts tab lists it under Not in the video.
  if (!kept && !failure && folder && editor_ && editor_->editor())
    (void)takes::list_thrown_away_take(*editor_->editor(), *folder);
  return_from_take();
  // The person's part goes where they chose; an agent's joins the edit
  // through the agent bridge that asked for it.
  if (kept && joins && folder && editor_ && editor_->editor())
    takes::finish_handed_part(*editor_->editor(), host_, *folder, joins->first_new_session, joins->place, failure);
  auto early = std::exchange(stopped_early_, std::nullopt);
  if (early && !failure) push_toast(1, "The part stopped early", std::move(early), 4.5);
  if (failure) log_line("the part was not recorded: " + *failure);
  sync_shortcuts();
  sync_native_status();
}

bool App::await_start(WindowJob& start, bool asking, Clock::time_point by) {
  while (true) {
    // A question the desktop still puts to the person is withdrawn (again
    // until the start comes back: it may not have been put yet).
    if (asking) platform::screen::give_up_asking();
    const Clock::time_point step = asking ? std::min(by, Clock::now() + 200ms) : by;
    if (start.answer_by(step)) return true;
    if (!start.pending() || Clock::now() >= by) return false;
  }
}

// The quit: the starts on their way are waited for (within the start's
// bound) and what the jobs behind the window made of a take is taken in
// (within the finish's), so that a running take becomes a project and a
// countdown of a first start leaves nothing behind.
void App::finish_takes_at_quit() {
  const Clock::time_point start_bound = Clock::now() + 15s;
  const Clock::time_point finish_bound = Clock::now() + 120s;
  if (auto* cd = std::get_if<rec::CountingDown>(&recording_); cd && !cd->start_back())
    (void)await_start(cd->start, cd->asking, start_bound);
  if (auto* fp = std::get_if<rec::FinishingPart>(&recording_)) {
    // Its answer starts the ending of what the start made.
    if (fp->start.pending()) (void)await_start(fp->start, false, start_bound);
    (void)fp->job.answer_by(finish_bound);
  }
  if (auto* f = std::get_if<rec::Finishing>(&recording_)) (void)f->job.answer_by(finish_bound);
  // Starts given up before they came back: each answer ends what its start
  // made (the person's work, waited for with the other jobs) and takes the
  // start off the list. One not back by the bound is left to the process's
  // end.
  while (!starts_given_up_.empty()) {
    const std::uint64_t id = starts_given_up_.front().id;
    (void)await_start(starts_given_up_.front().start, starts_given_up_.front().asking, start_bound);
    if (!starts_given_up_.empty() && starts_given_up_.front().id == id) starts_given_up_.erase(starts_given_up_.begin());
  }

  RecordingState state = std::exchange(recording_, rec::Idle{});
  // A part's folder is the project's recording: it stays whatever the part.
  const bool part = std::exchange(part_folder_, std::nullopt).has_value();
  if (auto* cd = std::get_if<rec::CountingDown>(&state)) {
    if (cd->ready && std::holds_alternative<RecorderHandle>(*cd->ready)) {
      RecorderHandle& handle = std::get<RecorderHandle>(*cd->ready);
      if (cd->restart) {
        auto made = finish_into_project(std::move(handle), cd->folder, settings_, {});
        if (auto* p = std::get_if<fs::path>(&made)) settings::push_recent(settings_.recent, *p);
      } else {
        (void)std::move(handle).finish();
        if (!part) remove_recording_folder(cd->folder);
      }
    } else if (!cd->restart && !part) {
      remove_recording_folder(cd->folder);
    }
  } else if (auto* r = std::get_if<rec::Recording>(&state)) {
    if (r->recorder) {
      auto made = finish_into_project(std::move(*r->recorder), r->folder, settings_, {});
      if (auto* p = std::get_if<fs::path>(&made)) settings::push_recent(settings_.recent, *p);
      else log::line("app", "finishing the recording at exit failed: " + std::get<std::string>(made));
    }
  } else if (auto* f = std::get_if<rec::Finishing>(&state)) {
    if (f->outcome)
      if (const auto* made = std::get_if<ProjectMade>(&*f->outcome)) settings::push_recent(settings_.recent, made->folder);
  }
}

void App::end_restart_countdown() {
  auto* cd = std::get_if<rec::CountingDown>(&recording_);
  if (!cd || !cd->restart) return;
  rec::CountingDown taken = std::move(*cd);
  recording_ = rec::Idle{};
  if (taken.ready && std::holds_alternative<RecorderHandle>(*taken.ready)) {
    enter_recording(std::move(std::get<RecorderHandle>(*taken.ready)), taken.folder, true);
  } else {
    launcher_notice_ = "The recording ended during the restart countdown.";
  }
  sync_shortcuts();
  sync_native_status();
}

void App::toggle_pause() {
  auto* r = std::get_if<rec::Recording>(&recording_);
  if (!r) return;
  const auto now = Clock::now();
  if (r->paused_since) {
    r->paused_total += now - *r->paused_since;
    r->paused_since.reset();
    r->recorder->resume();
  } else {
    r->paused_since = now;
    r->recorder->pause();
  }
  control_bar_paused(r->paused_since.has_value());
  access_bridge::announce(r->paused_since ? "Recording paused" : "Recording resumed");
  sync_native_status();
}

void App::restart_recording() {
  auto* r = std::get_if<rec::Recording>(&recording_);
  if (!r) return;
  const std::uint32_t seconds = settings_.countdown ? settings_.countdown_secs : 0;
  if (seconds == 0) {
    r->recorder->retake();
    r->started = Clock::now();
    r->begun = r->started;
    r->clock_waits = true;
    r->take_session.reset();
    r->paused_total = {};
    r->paused_since.reset();
    r->prompt_open = false;
    restart_windows(0);
    // The take starts over at once: said as any start is, once its first
    // frames are written.
    r->say_started = true;
  } else {
    rec::Recording taken = std::move(*r);
    taken.recorder->prepare_retake();
    rec::CountingDown cd;
    cd.ready = std::make_unique<StartResult>(std::in_place_index<0>, std::move(*taken.recorder));
    cd.folder = taken.folder;
    cd.deadline = Clock::now() + std::chrono::seconds(seconds);
    cd.restart = true;
    recording_ = std::move(cd);
    restart_windows(seconds);
  }
  sync_shortcuts();
  sync_native_status();
}

void App::run_global_shortcut(std::uint8_t kind) {
  switch (kind) {
    case 0:
      // While the editor records a part of the open project, that take is
      // the recording the shortcut starts and stops: it never starts
      // another one beside it, nor while that take finishes.
      if (std::holds_alternative<rec::Idle>(recording_) && editor_ && editor_->recording_take()) editor_->stop_take();
      else if (std::holds_alternative<rec::Idle>(recording_)) start_capture(false);
      else if (std::holds_alternative<rec::Choosing>(recording_)) (void)cancel_picking(std::nullopt);
      else if (std::holds_alternative<rec::CountingDown>(recording_)) stop_recording(true);
      else if (std::holds_alternative<rec::Recording>(recording_)) stop_recording(false);
      break;
    case 1: toggle_pause(); break;
    case 2: add_marker({}); break;
    case 3:
      if (std::holds_alternative<rec::CountingDown>(recording_)) {
        stop_recording(true);
      } else if (auto* r = std::get_if<rec::Recording>(&recording_)) {
        if (r->prompt_open || discard_question_open()) {
          stop_recording(true);
        } else {
          r->prompt_open = true;
          ask_discard_on_control_bar();
        }
      }
      break;
    case 4: restart_recording(); break;
    case 5: step_prompter(-1.0); break;
    case 6: step_prompter(1.0); break;
    default: break;
  }
}

void App::add_marker(const std::string& label) {
  if (auto* r = std::get_if<rec::Recording>(&recording_); r && !r->paused_since)
    r->recorder->add_marker(label.empty() ? std::nullopt : std::optional<std::string>(label));
}

}  // namespace palvoro::app
