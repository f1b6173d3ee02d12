// Every action that native windows, the tray, the menus, the shortcuts and
// the command line post, handled on the UI thread; and the `palvoro://`
// link commands.

#include <fmt/format.h>

#include "app/src/agents/bridge.h"
#include "app/src/app/app.h"
#include "editor/src/commands/guard.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/sheets/editor_sheets.h"
#include "app/src/app/app_log.h"
#include "app/src/app/capture_windows.h"
#include "app/src/app/shell_integration.h"
#include "app/src/quick_export/quick_exports.h"
#include "app/src/quick_export/request.h"
#include "base/src/log.h"
#include "platform/src/shell/file_manager.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::app {

using namespace std::chrono_literals;

// What another start hands over (a window to show, a link, a project) is
// drawn by the next frame at once, not whenever input next comes: the
// window it maps or the screen it opens may be ready only after this frame.
void App::drawn_at_once() { window_.repaint_after(0ms); }

// Loops until the queue is empty, so an action that a handler posts meanwhile is handled in this
// same pass. One action is finished before the next is taken.
void App::drain_actions() {
  while (true) {
    auto next = actions_.try_receive();
    if (!next) break;
    handle_action(std::move(*next));
  }
}

// A restart countdown ends before what would stop, pause or cancel it;
// true when the action was the countdown's own cancel.
bool App::end_restart_countdown_for(const Action& action) {
  // Only a countdown that restarts a take is ended here. An ordinary countdown stays as it is, and
  // the handlers further down decide what the action does to it.
  if (auto* cd = std::get_if<rec::CountingDown>(&recording_); cd && cd->restart) {
    if (std::holds_alternative<actions::CountdownCancel>(action)) {
      end_restart_countdown();
      return true;
    }
    // These four end the countdown, but the function still returns false, so the action goes on to
    // its own handler and acts on the state that is left once the countdown is gone.
    const bool gated = std::holds_alternative<actions::Quit>(action) ||
                       std::holds_alternative<actions::StopRecording>(action) ||
                       std::holds_alternative<actions::TogglePause>(action) ||
                       std::holds_alternative<actions::DiscardRecording>(action);
    const auto* sc = std::get_if<actions::ShortcutPressed>(&action);
    // Shortcuts 0, 1 and 3 end the countdown like the four actions above. Shortcut 2 is the one
    // AddMarker runs, and it leaves the countdown going.
    if (gated || (sc && (sc->index == 0 || sc->index == 1 || sc->index == 3))) end_restart_countdown();
  }
  return false;
}

// Starting, counting down, pausing and stopping a take, and the global
// shortcuts; false for any other action.
bool App::handle_recording_action(Action& action) {
  // Both flags are read once, before any branch runs, so they describe the state the action
  // arrived in, even after a branch has changed recording_.
  const bool idle = std::holds_alternative<rec::Idle>(recording_);
  const bool recording = std::holds_alternative<rec::Recording>(recording_);
  // The visitor picks a branch by the action's type at compile time. A type listed here returns
  // true even when the state makes it do nothing, so no later handler sees it; an unlisted type
  // falls to the last branch and returns false.
  return std::visit(
      [&](auto& a) {
        using T = std::decay_t<decltype(a)>;
        using namespace actions;
        if constexpr (std::is_same_v<T, NewRecording>) {
          // During a take the launcher opens only when the settings let the program's own windows
          // be filmed. The same action closes a launcher that is already open.
          if (idle || (recording && settings_.film_palvoro)) {
            if (launcher_open_) launcher_open_ = false;
            else show_launcher();
          }
          return true;
        } else if constexpr (std::is_same_v<T, SystemSuspending>) {
          // The test for paused_since matters because toggle_pause works both ways: without it, a
          // take already paused would be resumed just as the computer goes to sleep.
          if (auto* r = std::get_if<rec::Recording>(&recording_); r && !r->paused_since) {
            log_line("recording: paused because the computer is going to sleep");
            toggle_pause();
          }
          return true;
        } else if constexpr (std::is_same_v<T, EscapePressed>) {
          if (auto* r = std::get_if<rec::Recording>(&recording_)) r->prompt_open = false;
          return true;
        } else if constexpr (std::is_same_v<T, CloseLauncher>) {
          launcher_open_ = false;
          return true;
        } else if constexpr (std::is_same_v<T, StartRecording>) {
          // A start that comes while the desktop is still being asked withdraws that question
          // instead of starting a second capture, so this test has to come before the idle one.
          // During a take the action only shows a countdown, and only when the program may be
          // filmed.
          if (asking_desktop()) give_up_asking_desktop();
          else if (idle) start_capture(true);
          else if (recording && settings_.film_palvoro) show_countdown();
          return true;
        } else if constexpr (std::is_same_v<T, PermissionReopen>) {
          if (a.reopen) begin_quit(true);
          return true;
        } else if constexpr (std::is_same_v<T, CountdownCancel>) {
          // Two countdowns exist. One is shown over a running take and is simply removed, leaving
          // the take alone; the other is the state before a take, and cancelling it goes through
          // stop_recording so that the prepared capture is ended too.
          if (recording && capture_->countdown) capture_->countdown.reset();
          else if (std::holds_alternative<rec::CountingDown>(recording_)) stop_recording(true);
          return true;
        } else if constexpr (std::is_same_v<T, CountdownStartNow>) {
          // Mirrors the cancel above. Over a running take the countdown is just taken away; before
          // a take only a flag is set, and the recording state itself is not changed here.
          if (recording && capture_->countdown) capture_->countdown.reset();
          else if (auto* cd = std::get_if<rec::CountingDown>(&recording_)) cd->skip_wait = true;
          return true;
        } else if constexpr (std::is_same_v<T, StopRecording>) {
          // The tray's stop, or a link's, ends the part the editor records
          // as it ends a recording of the program's own.
          if (idle && editor_ && editor_->recording_take()) editor_->stop_take();
          else stop_recording(std::holds_alternative<rec::CountingDown>(recording_));
          return true;
        } else if constexpr (std::is_same_v<T, TogglePause>) {
          toggle_pause();
          return true;
        } else if constexpr (std::is_same_v<T, RestartTake>) {
          restart_recording();
          return true;
        } else if constexpr (std::is_same_v<T, DiscardRecording>) {
          // The same argument is passed when a stop arrives during the countdown before a take:
          // true throws the take away, false keeps it.
          stop_recording(true);
          return true;
        } else if constexpr (std::is_same_v<T, AddMarker>) {
          // Shares the path of the global shortcut with index 2, so the menu's marker and the
          // shortcut's marker behave alike.
          run_global_shortcut(2);
          return true;
        } else if constexpr (std::is_same_v<T, ShortcutPressed>) {
          run_global_shortcut(a.index);
          return true;
        } else {
          return false;
        }
      },
      action);
}

// What a window or the menu changes in the remembered settings; false for
// any other action.
bool App::handle_setting_action(Action& action) {
  // Branches that change settings_ save at once, so a choice is not lost if the program ends soon
  // after. The agents' pause is kept outside settings_ and is not saved here.
  return std::visit(
      [&](auto& a) {
        using T = std::decay_t<decltype(a)>;
        using namespace actions;
        if constexpr (std::is_same_v<T, ControlBarMoved>) {
          settings_.control_bar_origin = settings::Point{a.x, a.y};
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, BubbleMoved>) {
          settings_.bubble_origin = settings::Point{a.x, a.y};
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, ClearRecentProjects>) {
          settings_.recent.clear();
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, ToggleAgentsPaused>) {
          agents_paused_ = !agents_paused_;
          return true;
        } else if constexpr (std::is_same_v<T, ToggleSpeakerNotes>) {
          // Flips what is on the screen, not what is saved, since a link may have put a temporary
          // value over the saved one. Example: saved off, shown on by a link; the effective value
          // is on, so off is saved. The temporary value is then dropped, or it would go on hiding
          // the new choice.
          settings_.speaker_notes = !shown_speaker_notes_.effective(settings_.speaker_notes);
          shown_speaker_notes_.reset();
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, ToggleHighlightArea>) {
          // The same order as for the speaker notes: read the effective value first, then reset
          // the temporary one. Resetting first would flip the saved value instead of the shown
          // one.
          settings_.highlight_area = !shown_highlight_area_.effective(settings_.highlight_area);
          shown_highlight_area_.reset();
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, ToggleRecordingWidget>) {
          settings_.recording_widget = !shown_recording_widget_.effective(settings_.recording_widget);
          shown_recording_widget_.reset();
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, PrompterSettingsChanged>) {
          settings_.prompter = a.prompter;
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, HideSpeakerNotes>) {
          // Sets the value instead of flipping it, so a second hide changes nothing. The temporary
          // value is dropped as well, because one set by a link could otherwise keep the notes on
          // the screen.
          settings_.speaker_notes = false;
          shown_speaker_notes_.reset();
          save_settings();
          return true;
        } else if constexpr (std::is_same_v<T, SaveArea>) {
          // The name comes back from remember_area, and the log line below reports that one. The
          // area is stored and saved before the open picker copies the list, so the picker gets it
          // with the new entry.
          const std::string name = settings_.remember_area(a.frame, a.display_id);
          save_settings();
          // An open picker lists the new area at once, ticked as the one shown.
          if (capture_ && capture_->picker) {
            capture_->picker->state->area_presets = settings_.area_presets;
            picker::repaint_all(*capture_->picker->state);
          }
          log::line("app", "saved the area \u201c" + name + "\u201d");
          return true;
        } else {
          return false;
        }
      },
      action);
}

// Projects, windows, links and help; false for an action that needs what
// this program does not hold yet (the updater, the agents' questions).
bool App::handle_program_action(Action& action) {
  const bool idle = std::holds_alternative<rec::Idle>(recording_);
  return std::visit(
      [&](auto& a) {
        using T = std::decay_t<decltype(a)>;
        using namespace actions;
        if constexpr (std::is_same_v<T, OpenEditor>) {
          new_blank_project();
          return true;
        } else if constexpr (std::is_same_v<T, OpenProject>) {
          // The chooser is offered only while nothing is recorded or counted down; otherwise the
          // action counts as handled and does nothing.
          if (idle) ask_for_path(settings_.output_dir, FolderPurpose::OpenProject);
          return true;
        } else if constexpr (std::is_same_v<T, OpenRecent>) {
          open_project(a.path);
          return true;
        } else if constexpr (std::is_same_v<T, ShowProjects>) {
          launcher_open_ = false;
          set_screen(Screen::of(ScreenKind::Projects));
          return true;
        } else if constexpr (std::is_same_v<T, OpenSettings>) {
          open_settings(255);
          return true;
        } else if constexpr (std::is_same_v<T, Quit>) {
          // When the session itself is ending, the program takes end_session instead of the
          // ordinary quit.
          if (a.session_ending) end_session();
          else begin_quit(false);
          return true;
        } else if constexpr (std::is_same_v<T, OpenChosenPath>) {
          // Kind 1: a file chosen to make a new project of.
          // Kind 2: where the raw files of the project last asked about go.
          if (a.kind == 1) start_import(import::ImportRequest::of_file(a.path));
          else if (a.kind == 2) {
            // The exchange empties the remembered project as it reads it, so one question leads to
            // one export at most. If there is no home screen, the request is dropped and not kept
            // for a later path.
            if (auto project = std::exchange(raw_export_project_, std::nullopt); project && home_)
              home::start_raw_export(*home_, *project, a.path);
        } else {
          // A chooser that stepped into a project answers with a folder in it.
          open_project(home::project_around(a.path).value_or(a.path));
        }
        return true;
      } else if constexpr (std::is_same_v<T, SetRecordingsFolder>) {
        choose_output_folder(a.path);
        return true;
      } else if constexpr (std::is_same_v<T, ShowMainWindow>) {
        show_main_window();
        drawn_at_once();
        return true;
      } else if constexpr (std::is_same_v<T, Link>) {
        run_link_command(a.command, a.argument, a.given);
        drawn_at_once();
        return true;
      } else if constexpr (std::is_same_v<T, OpenPathArg>) {
        open_path_argument(a.path);
        drawn_at_once();
        return true;
      } else if constexpr (std::is_same_v<T, actions::EditorCommand>) {
        // The menu's editor commands take the editor's one road: its guard.
        const auto command = palvoro::EditorCommand::from_value(a.command);
        // Stays null when no session is open or the session has no editor, which the test below
        // relies on.
        palvoro::Editor* editor = editor_ ? editor_->editor() : nullptr;
        // A value that names no command gives an empty optional and does nothing. With the editor
        // on the screen its guard decides. Elsewhere only the video import has a meaning, as it
        // makes a new project, and it is offered only when nothing is recorded and no quit is
        // under way.
        if (command && editor && screen_.kind == ScreenKind::Editor)
          palvoro::workflow::guard_command(*editor, host_, *command);
        else if (command && command->is(palvoro::CommandTag::ImportVideo) && std::holds_alternative<rec::Idle>(recording_) &&
                 !quit_request_)
          ask_for_path(settings_.output_dir, FolderPurpose::ImportVideo);
        return true;
      } else if constexpr (std::is_same_v<T, OpenSettingsPage>) {
        open_settings(a.page);
        return true;
      } else if constexpr (std::is_same_v<T, OpenHelp>) {
        open_help(a.topic);
        return true;
      } else if constexpr (std::is_same_v<T, ConnectAgent>) {
        // Goes straight to execute_link, past the checks and questions of run_link_command,
        // because here the person chose the action in the program itself.
        execute_link(link::ConnectAgent, link::kNoArgument, std::nullopt);
        return true;
      } else if constexpr (std::is_same_v<T, ZipProject>) {
        copy_project_as_zip();
        return true;
      } else if constexpr (std::is_same_v<T, RefreshTaskbarButton>) {
        update_taskbar_presence();
        return true;
      } else if constexpr (std::is_same_v<T, OwnWindowForeground>) {
        attention_count_ = 0;
        return true;
      } else if constexpr (std::is_same_v<T, OpenText>) {
        open_dropped_paths(a.paths);
        return true;
      } else if constexpr (std::is_same_v<T, ShowPermissions>) {
        reopen_onboarding_for_permissions(a.row);
        return true;
      } else if constexpr (std::is_same_v<T, ShowTour>) {
        reopen_onboarding_for_tour();
        return true;
      } else if constexpr (std::is_same_v<T, SendFeedback>) {
        open_feedback();
        return true;
      } else if constexpr (std::is_same_v<T, ApproveLink>) {
        confirm_link();
        return true;
      } else if constexpr (std::is_same_v<T, DeclineLink>) {
        decline_link();
        return true;
      } else if constexpr (std::is_same_v<T, CheckForUpdates>) {
        check_for_updates();
        return true;
      } else if constexpr (std::is_same_v<T, InstallUpdate>) {
        report_busy_to_updater();
        return true;
      } else {
        return false;
      }
      },
      action);
}

// Offers the action to one handler after another, and the first that takes it ends the search. The
// restart countdown comes first because the later handlers must find the recording state as it is
// without it. execute_link also calls this function directly, so it can run inside the handling of
// another action.
void App::handle_action(Action action) {
  if (end_restart_countdown_for(action)) return;
  if (handle_capture_action(action)) {
    sync_native_status();
    return;
  }
  // Filled by the quick export handler when it needs something of the application. Opening a
  // project is done here, after the handler has returned, and not from within it.
  quick_export::Requests asked;
  if (quick_export::on_ui_thread().handle(action, settings_.output_dir, asked)) {
    if (asked.open_project) open_project(*asked.open_project);
    sync_native_status();
    return;
  }
  // An action that does not apply does nothing.
  if (!handle_recording_action(action) && !handle_setting_action(action)) (void)handle_program_action(action);
  sync_native_status();
}

// ---------------------------------------------------------------------------
// Links

namespace {
// Used both when a link arrives during a take and when an earlier question is answered after a
// take has begun.
constexpr const char* kRefusedWhileRecording =
    "A link was ignored: while recording, links can only control the recording.";
// A link may bring the control bar back during a take, but not take it away.
constexpr const char* kRefusedHideBar =
    "A link asked to hide the control bar. Links can\u2019t do that while recording.";
}  // namespace

// Finds the project that an export or zip link means: the one open in the editor, or else the
// first in the recent list that still has its project.json. A recent folder that was moved or
// deleted is passed over. The error_code form of the test keeps an unreadable path from throwing.
std::optional<fs::path> App::link_project() const {
  if (editor_ && editor_->folder()) return *editor_->folder();
  for (const fs::path& p : settings_.recent) {
    std::error_code ec;
    if (fs::is_regular_file(p / "project.json", ec)) return p;
  }
  return std::nullopt;
}

// Shows a message with nothing to answer. It is kept in pending_link_ like a question, but the
// notice flag lets a later link replace it and makes confirm_link ignore it.
void App::show_link_notice(std::string title, std::string body, std::chrono::seconds close_after, std::string link) {
  PendingLink n;
  n.notice = true;
  n.shown = Clock::now();
  n.auto_close = n.shown + close_after;
  n.question = {"\uE4E0", std::move(title), std::move(body), std::nullopt, false};
  // The panel is built from n.question, so this has to come before n is moved into pending_link_.
  show_link_panel(n.question, std::move(link), true);
  pending_link_ = std::move(n);
  window_.repaint_after(250ms);
}

// Opens the panel for a question or a notice and puts it in capture_->link, in place of the panel
// held there before. It leaves pending_link_ alone; the callers set that themselves.
void App::show_link_panel(const link::LinkQuestion& q, std::string link, bool notice) {
  link_panel::LinkPrompt prompt;
  prompt.link = std::move(link);
  if (notice)
    prompt.content = link_panel::Warning{q.title, q.body};
  else
    prompt.content = link_panel::Request{q.title, q.body, q.button.value_or("Allow"), q.icon, q.danger};
  // Over whatever the person is doing, without taking the keyboard from it.
  // Where the desktop makes the recorded pictures (Wayland), a panel of ours
  // over a take is kept off the screen while it records: a question put
  // during a take is filmed instead, so that the person sees what they
  // answer (a take that the answer throws away is the usual case).
  const bool over_take = desktop_asks_first() && (std::holds_alternative<rec::Recording>(recording_) ||
                                                  std::holds_alternative<rec::CountingDown>(recording_));
  // The switch is shared by the program's panels, so its value is read first and put back once
  // this panel is open. Writing false afterwards would undo a choice to film the program's
  // windows.
  const bool filmed = panel::film_own_windows();
  if (over_take) panel::set_film_own_windows(true);
  capture_->link = link_panel::open(std::move(prompt));
  if (over_take) panel::set_film_own_windows(filmed);
}

// Decides what becomes of a link that has just arrived: carried out at once, put to the person as
// a question, refused with a message, or dropped. The decision depends on the recording state; the
// work itself is done in execute_link, either from here or from confirm_link after the answer.
void App::run_link_command(std::uint8_t command, std::uint8_t argument, std::string_view given) {
  const std::string shown = link::shown_text(given, command, argument);
  const bool at_once_always = command >= 13 && command <= 15;
  // Once a quit has been requested, only commands 13 to 15 still run. The others are dropped, and
  // no new question is opened.
  if (quit_request_) {
    if (at_once_always) execute_link(command, argument, std::nullopt);
    return;
  }
  // A link of our scheme that names nothing we know is answered, never
  // dropped without a word; so is a link to record a phone or tablet, which
  // this system cannot.
  if (command == link::kUnknownCommand ||
      (command == link::Record && argument == link::kDeviceTarget && std::holds_alternative<rec::Idle>(recording_))) {
    // Two cases share this block. A device link gets here only when idle; during a countdown or a
    // take it goes on to the state test below and is refused like any other record link.
    const bool unknown = command == link::kUnknownCommand;
    const std::string title = unknown ? "Palvoro doesn\u2019t know that link" : "Palvoro can\u2019t record a phone or tablet";
    const std::string body =
        unknown ? "Nothing was done. Check the link for a typing mistake: palvoro://record starts a recording, for "
                  "example."
                : "Recording a phone or tablet isn\u2019t possible on this computer. Record your display, a window "
                  "or an area instead.";
    log::line("app", unknown ? "a link names nothing Palvoro knows; nothing was done"
                             : "a link asked to record a phone or tablet, which this computer can\u2019t");
    // During a take the answer goes into the take's own message instead of a panel. Otherwise a
    // notice is shown, unless a question is waiting, which a notice must not replace.
    if (auto* r = std::get_if<rec::Recording>(&recording_)) {
      r->last_message = title;
    } else if (!pending_link_ || pending_link_->notice) {
      show_link_notice(title, body, 8s, unknown ? std::string() : shown);
    }
    return;
  }
  bool ask = false;
  // The visitor either runs the command itself or sets ask. A combination that does neither ends
  // at the test after it, with nothing done.
  std::visit(
      [&](auto& st) {
        using T = std::decay_t<decltype(st)>;
        if constexpr (std::is_same_v<T, rec::Idle>) {
          // When idle, commands 0, 11 and 12 need the person's consent and the others from 6 up
          // run at once. Commands 1 to 5 act on a take, so with none running they do nothing.
          if (command == 0 || command == 11 || command == 12) ask = true;
          else if (command >= 6) execute_link(command, argument, std::nullopt);
        } else if constexpr (std::is_same_v<T, rec::CountingDown> || std::is_same_v<T, rec::Recording>) {
          const bool rec_now = std::is_same_v<T, rec::Recording>;
          // Commands 0 and 6 to 12 have no place in a countdown or a take. An export link, for
          // example, is refused here even though a project exists. Both states log it, but only a
          // running take has a message to show.
          if (command == 0 || (command >= 6 && command <= 12)) {
            log::line("app", kRefusedWhileRecording);
            if constexpr (std::is_same_v<T, rec::Recording>) st.last_message = kRefusedWhileRecording;
          } else if (desktop_asks_first() &&
                     (command == link::FinishRecording || (command == link::PauseRecording && rec_now))) {
            // Where the desktop makes the recorded pictures (Wayland), no
            // panel of ours may show over the take to ask: the shortcut the
            // person bound to this link is their answer. Stop keeps the take
            // and a pause is undone by the same shortcut; the links that
            // throw a take away still ask.
            log::line("app", command == link::FinishRecording ? "a link stops the recording"
                                                               : "a link pauses or resumes the recording");
            execute_link(command, argument, std::nullopt);
          } else if (command == 1 || command == 2) {
            ask = true;
          } else if (command == 3 || command == 4) {
            // Reached with command 3 or 4: asked about during a take and ignored during a
            // countdown, when there is not yet anything for them to act on.
            ask = rec_now;
          } else if (command == 5) {
            // The marker is added without a question, as it takes nothing away from the recording.
            // It is skipped while the take is paused and during a countdown.
            if constexpr (std::is_same_v<T, rec::Recording>)
              if (!st.paused_since) st.recorder->add_marker(std::nullopt);
          } else if (command == 13 || command == 14) {
            execute_link(command, argument, std::nullopt);
          } else if (command == 15) {
            // The command is a toggle, so the shown value is tested first. Only when the bar is
            // hidden does running it surely mean showing it; with the bar shown, the link is
            // refused.
            if (!shown_recording_widget_.effective(settings_.recording_widget)) {
              execute_link(command, argument, std::nullopt);
            } else {
              log::line("app", kRefusedHideBar);
              if constexpr (std::is_same_v<T, rec::Recording>) st.last_message = kRefusedHideBar;
            }
          }
        } else {
          if (at_once_always) execute_link(command, argument, std::nullopt);
        }
      },
      recording_);
  if (!ask) return;
  // Only one question is open at a time. A notice does not count, so the new question replaces it.
  if (pending_link_ && !pending_link_->notice) {
    log::line("app", "a link is waiting for an answer; ignored " + link::command_text(command, argument));
    // The question being asked stays, armed as it was; it says that the
    // second link did nothing, so the person knows to use it again.
    if (capture_->link && !pending_link_->running) {
      // The text is built from the stored question, which is not changed, so a third link replaces
      // the added sentence instead of adding another one. A zip already running keeps its progress
      // panel.
      const link::LinkQuestion& q = pending_link_->question;
      link_panel::update(*capture_->link,
                         link_panel::Request{q.title,
                                             q.body + " Another link, palvoro://" + shown +
                                                 ", came in meanwhile and wasn\u2019t run: answer this first, "
                                                 "then use that link again.",
                                             q.button.value_or("Allow"), q.icon, q.danger});
    }
    return;
  }
  // The project is settled before the question is put and kept with it. The answer then applies to
  // the project named in the question, even if another one is opened meanwhile.
  std::optional<fs::path> project;
  std::optional<std::string> label;
  if (command == 11 || command == 12) {
    project = link_project();
    if (!project) {
      show_link_notice("There\u2019s no project yet", "Record something first; then a link can export or copy it.", 6s,
                       shown);
      return;
    }
    label = quick_export::project_name(*project);
  }
  // Null outside a take, which makes the last argument of the question false. Within a take it
  // tells whether the take is paused, so the question can suit either.
  const auto* r = std::get_if<rec::Recording>(&recording_);
  PendingLink p;
  p.project = project;
  p.shown = Clock::now();
  p.command = command;
  p.argument = argument;
  p.question = link::question(command, argument, label, r && r->paused_since);
  show_link_panel(p.question, shown, false);
  pending_link_ = std::move(p);
  window_.repaint_after(250ms);
}

// Carries out the question being shown. The state may have changed since it was put, so the
// command is tested against the present state again before it runs.
void App::confirm_link() {
  // A notice has nothing to confirm. A command marked as running has been confirmed already, so a
  // second press cannot start it twice.
  if (!pending_link_ || pending_link_->notice || pending_link_->running) return;
  // Moving out of an optional leaves it engaged, so the reset is needed as well. After it, code
  // called from here finds no question waiting.
  PendingLink p = std::move(*pending_link_);
  pending_link_.reset();
  if (quit_request_) {
    capture_->link.reset();
    return;
  }
  const std::uint8_t c = p.command;
  // Stays false unless the present state allows the command. If a question about command 1 was put
  // during a take that has since ended, the idle branch does not list it, so only the panel
  // closes.
  bool run = false;
  std::visit(
      [&](auto& st) {
        using T = std::decay_t<decltype(st)>;
        if constexpr (std::is_same_v<T, rec::Idle>) {
          run = c == 0 || c == 11 || c == 12;
        } else if constexpr (std::is_same_v<T, rec::CountingDown> || std::is_same_v<T, rec::Recording>) {
          if (c == 0 || (c >= 6 && c <= 12)) {
            log::line("app", kRefusedWhileRecording);
          } else {
            run = c == 1 || c == 2 || ((c == 3 || c == 4) && std::is_same_v<T, rec::Recording>);
          }
        }
      },
      recording_);
  if (run && c == link::CopyAndZipProject) {
    // The panel stays and shows the packing until its outcome.
    const std::string label = p.project ? quick_export::project_name(*p.project) : std::string();
    if (capture_->link)
      link_panel::update(*capture_->link,
                         link_panel::Working{"Zipping \u201c" + label + "\u201d\u2026",
                                             ui_kit::words::in_desktop_words_owned(
                                                 "With its recording, so it opens on any computer.")});
    // The entry goes back into pending_link_ as running before the zip starts, because
    // execute_link looks for it there when the zip cannot begin. The project is copied first,
    // since p is moved away in between.
    p.running = true;
    const auto project = p.project;
    pending_link_ = std::move(p);
    execute_link(c, link::kNoArgument, project);
    return;
  }
  // The panel closes whether or not the command still applies, and before the command runs.
  capture_->link.reset();
  if (run) execute_link(c, p.argument, p.project);
}

// Serves questions and notices alike: both are forgotten and the panel goes, with nothing carried
// out.
void App::decline_link() {
  pending_link_.reset();
  capture_->link.reset();
}

// Exports a project for a link, or copies the export when copy is true. The route depends on
// whether the project is the one in the editor and on what the quick exports are doing now.
void App::quick_export_by_link(const std::optional<fs::path>& project, bool copy) {
  if (!project) return;
  auto& exports = quick_export::on_ui_thread();
  std::optional<fs::path> in_editor;
  if (editor_ && editor_->folder()) in_editor = *editor_->folder();
  switch (quick_export::route(*project, in_editor, exports.route_status())) {
    case quick_export::Route::Editor:
      // The project is open: the editor exports it with its own command,
      // as its Export menu would, into the recordings folder's exports as
      // the link's question says (a quick export from the panel goes there
      // too).
      if (palvoro::Editor* editor = editor_ ? editor_->editor() : nullptr) {
        auto& exporting = palvoro::sheets::sheets_of(*editor).exporting;
        // The folder is handed over through the editor's export state, so it must be set before
        // the command is guarded. It is cleared straight after, so that a later export from the
        // editor's menu does not go there.
        exporting.link_folder = settings_.output_dir / "Exports";
        palvoro::workflow::guard_command(
            *editor, host_,
            palvoro::EditorCommand::of(copy ? palvoro::CommandTag::CopyExport : palvoro::CommandTag::QuickExport));
        exporting.link_folder.reset();  // a refused command leaves it unused
        window_.repaint_after(0ms);
      }
      break;
    case quick_export::Route::Busy:
      push_toast(1, "An export is already running", "Try again when it\u2019s done.", 4.5);
      break;
    case quick_export::Route::Start:
      // The quick exports are given this project first and then started. On the reuse route they
      // are started without being given it again.
      exports.open_after_recording(*project);
      exports.start(copy, settings_.output_dir);
      break;
    case quick_export::Route::Reuse: exports.start(copy, settings_.output_dir); break;
  }
}

// Carries out a link's command without asking anything. Whether it may run has been settled by the
// callers, so a new caller has to do the same. The project is the one named in a question, or
// empty when none was.
void App::execute_link(std::uint8_t command, std::uint8_t argument, std::optional<fs::path> project) {
  switch (command) {
    case link::Record:
      if (!std::holds_alternative<rec::Idle>(recording_)) return;
      // Arguments 0 to 3 choose what to record, and the choice is saved as if made in the program.
      // A higher argument leaves the remembered target in use.
      if (argument <= 3) {
        settings_.target = static_cast<settings::TargetKind>(argument);
        save_settings();
      }
      start_capture(false);
      break;
    // Going through handle_action gives a link the same treatment as the program's own controls: a
    // restart countdown is ended first and the native status is brought up to date.
    case link::FinishRecording: handle_action(actions::StopRecording{}); break;
    case link::CancelRecording: handle_action(actions::DiscardRecording{}); break;
    case link::RestartRecording: handle_action(actions::RestartTake{}); break;
    case link::PauseRecording: handle_action(actions::TogglePause{}); break;
    case link::AddMarker: handle_action(actions::AddMarker{}); break;
    case link::NewRecording: handle_action(actions::NewRecording{}); break;
    case link::OpenSettings: open_settings(argument); break;
    case link::ConnectAgent:
      // A hidden window is given a screen first, the editor if a session is open and the projects
      // otherwise, so that the agents' panel has something to appear over.
      if (screen_.kind == ScreenKind::Hidden) set_screen(Screen::of(editor_ ? ScreenKind::Editor : ScreenKind::Projects));
      agents_->open_agents_ui(std::nullopt, std::nullopt);
      window_.focus();
      break;
    case link::OpenProjects: handle_action(actions::ShowProjects{}); break;
    case link::OpenProjectsFolder: open_output_folder(); break;
    // The project from the answered question comes first, and the lookup is used only when none
    // was given. Argument 1 asks for a copy.
    case link::Export: quick_export_by_link(project ? project : link_project(), argument == 1); break;
    case link::CopyAndZipProject: {
      if (!project) project = link_project();
      // A refusal turns the progress panel into a warning. The entry stops being running and
      // becomes a notice with a closing time six seconds ahead, so it no longer holds back the
      // next link's question.
      if (!project || !zip_project(*project, true)) {
        if (capture_->link && pending_link_) {
          link_panel::update(*capture_->link, link_panel::Warning{"Couldn\u2019t zip the project",
                                                                  "Another project is being zipped. Try again when "
                                                                  "it\u2019s done."});
          pending_link_->running = false;
          pending_link_->notice = true;
          pending_link_->auto_close = Clock::now() + 6s;
        }
      }
      break;
    }
    case link::ToggleSpeakerNotes:
      // A link changes what is shown but not what is saved. With the notes saved as on, the link
      // hides them and settings_ still says on; the menu's toggle, in contrast, writes its result
      // to the settings.
      shown_speaker_notes_.set(!shown_speaker_notes_.effective(settings_.speaker_notes), settings_.speaker_notes);
      break;
    case link::ToggleAreaHighlight:
      shown_highlight_area_.set(!shown_highlight_area_.effective(settings_.highlight_area), settings_.highlight_area);
      break;
    case link::ToggleRecordingControls:
      shown_recording_widget_.set(!shown_recording_widget_.effective(settings_.recording_widget),
                                  settings_.recording_widget);
      break;
    default: break;
  }
}

}  // namespace palvoro::app
