/*
 * Wraps one editor and the project in it, so that the application can open, save, name and
 * question a project without handling the editor's parts itself. A path is first read into a
 * state, and a session is then made of that state. Most calls go through state(), which is null
 * when there is no editor or no project, and they answer with a harmless default then. Saves are
 * queued on a writer: some calls wait for the write, others report through a callback, and
 * take_written_saves brings finished writes back into the editor.
 */
#include "app/src/app/editor_session.h"

#include "editor/src/session/interactive_demos.h"

#include <cmath>

#include <fmt/format.h>

#include "app/src/app/open_target.h"
#include "editor/src/session/editor_prefs.h"
#include "editor/src/session/opening.h"
#include "editor/src/session/file_choice.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/frame/clipboard.h"
#include "editor/src/session/editor.h"
#include "editor/src/session/project_files.h"
#include "editor/src/session/saving.h"
#include "editor/src/frame/frame.h"
#include "editor/src/frame/session_prefs.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/take_recorder.h"
#include "project/src/document.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::app {

namespace fs = std::filesystem;

// Only a folder is read. A file is refused with an error that tells a video or PDF, which can be
// imported, from anything else, so the person learns what to do instead.
Result<EditorState> EditorSession::read(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return palvoro::session::read_for_opening(path);
  if (is_video_path(path) || is_pdf_path(path))
    return fail(Error("a video or a PDF is imported into a new project, not opened").context("opening " + path.string()));
  return fail(Error("this is not a project or a recording").context("opening " + path.string()));
}

// Builds the editor around a state already read, so nothing here can fail on the project's
// content. The options and preferences are in place before the project is put in.
EditorSession EditorSession::made_of(const fs::path& path, EditorState state, const std::optional<fs::path>& prefs_file) {
  EditorSession s;
  s.path_ = path;
  // The application opens other projects, shows help and records the
  // parts the person asks for, as takes of its own with their control
  // bar, tray and shortcuts. The painted window controls stay off.
  s.editor_ = std::make_unique<palvoro::Editor>(palvoro::EditorOptions::from_env());
  palvoro::Editor& e = *s.editor_;
  e.options.own_window_controls = false;
  e.options.recording_from_home = true;
  e.app_opens_projects = true;
  e.app_handles_help = true;
  e.hand_over_parts = true;
  e.agent_edit_slice = palvoro::agents::kAgentEditSlice;
  e.interactive_demos = palvoro::interactive_demos_enabled();
  e.clipboard_picture = palvoro::frame::system_clipboard_picture;
  palvoro::frame::reload_prefs(e, prefs_file);
  e.project.emplace(std::move(state));
  // The state as opened counts as already seen by the autosave, so opening a project is not taken
  // for an edit.
  e.autosave_revision_seen = e.project->edit_revision;
  e.autosave_changed_at = e.now();
  // What opening could not read shows as notices, oldest first.
  for (const std::string& notice : e.project->notices)
    e.toast(palvoro::ToastLevel::Warning, "Part of the project couldn\u2019t be read", notice);
  return s;
}

// Tells whether a project folder can be opened, without keeping what was read. A path that is no
// folder, or a folder with neither project.json nor its backup, passes as fine: failure means a
// project is there and cannot be read.
Status EditorSession::probe(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return {};
  if (!fs::is_regular_file(path / "project.json", ec) && !fs::is_regular_file(path / "project.json.bak", ec)) return {};
  // What a save still being written holds is what is read.
  ProjectWriter::wait_for_writes_into(path);
  auto opened = Project::open(path);
  if (!opened) return fail(std::move(opened.error()));
  return {};
}

EditorSession::EditorSession(EditorSession&&) noexcept = default;
EditorSession& EditorSession::operator=(EditorSession&&) noexcept = default;
EditorSession::~EditorSession() {
  // The project's workers end on their own: closing a project (to open the
  // take just recorded, say) never waits for one deep in its work.
  if (EditorState* st = state()) st->let_workers_end();
}

EditorState* EditorSession::state() { return editor_ && editor_->project ? &*editor_->project : nullptr; }
const EditorState* EditorSession::state() const {
  return editor_ && editor_->project ? &*editor_->project : nullptr;
}

std::optional<fs::path> EditorSession::folder() const {
  return editor_ ? palvoro::project_files::open_project_folder(*editor_) : std::nullopt;
}

// Uses the project's own name when one is open, otherwise the path's last part without its
// extension: "Talk.old" gives "Talk". An empty path gives "Untitled".
std::string EditorSession::project_name() const {
  if (const EditorState* st = state()) return st->name();
  fs::path p = path_;
  while (!p.empty() && !p.has_filename()) p = p.parent_path();
  std::string stem = p.stem().string();
  return stem.empty() ? std::string("Untitled") : stem;
}

std::optional<fs::path> EditorSession::recording() const {
  const EditorState* st = state();
  if (!st || st->project.recording.empty()) return std::nullopt;
  return st->project.recording;
}

const std::vector<std::string>& EditorSession::notices() const {
  // Static, so that the reference returned when no project is open stays valid after the call.
  static const std::vector<std::string> kNone;
  const EditorState* st = state();
  return st ? st->notices : kNone;
}

bool EditorSession::has_unsaved_changes() const {
  const EditorState* st = state();
  return st && st->dirty;
}

void EditorSession::finish_typing(ui_kit::Host& host) {
  if (editor_) ui::finish_typing(*editor_, host);
}

// Has three answers: true for an export, false for an import, empty for neither. Test whether it
// holds a value first, since false still means that work is running. An export wins when both are
// under way.
std::optional<bool> EditorSession::blocking_work() const {
  if (!editor_) return std::nullopt;
  if (editor_->export_running) return true;
  if (editor_->import_job) return false;
  return std::nullopt;
}

void EditorSession::set_busy_notice(std::optional<std::pair<std::string, std::string>> notice) {
  if (!editor_) return;
  if (!notice) {
    editor_->deferred_request.reset();
    return;
  }
  editor_->deferred_request = palvoro::DeferredRequest{std::move(notice->first), std::move(notice->second)};
}

bool EditorSession::busy_notice_shown() const { return editor_ && editor_->deferred_request.has_value(); }

bool EditorSession::recording_take() const { return editor_ && editor_->take_recorder != nullptr; }

void EditorSession::stop_take() {
  if (!editor_ || !editor_->take_recorder) return;
  palvoro::take_recorder::TakeRecorder& take = *editor_->take_recorder;
  // A take that is already finishing has had its stop, so no second one is sent.
  if (take.stage() != palvoro::take_recorder::TakeStage::Finishing) palvoro::take_recorder::send_stop(take);
}

// Tells whether a save can go ahead without asking: the project has a folder and a recording,
// autosave is on and allowed, and no save dialog is open. A state implies an editor, so editor_
// needs no test of its own.
bool EditorSession::can_save_quietly() const {
  const EditorState* st = state();
  return st && st->folder && !st->project.recording.empty() && editor_->prefs.autosave &&
         editor_->options.autosave_allowed && !editor_->save_dialog_open;
}

Status EditorSession::save() {
  EditorState* st = state();
  if (!st) return ok();
  // Through the writer, after the saves on their way; the session's end is
  // bounded as a whole, so its window waits for the write.
  auto outcome = std::make_shared<Status>();
  // The result has two layers: empty means there is no folder to save into, and a failed status
  // means the save was not queued. Only past both does the callback's outcome count, and it is
  // read after the wait below.
  if (auto queued = palvoro::session::save_in_place(*editor_, {}, [outcome](const Status& s) { *outcome = s; });
      !queued || !*queued)
    return queued ? *queued : fail("project has not been saved yet; use Save As");
  finish_writes_for_session_end();
  return *outcome;
}

void EditorSession::save_then(std::function<void(const Status&)> answer) {
  // With no project there is nothing to write, and the answer comes at once as a success. A
  // refused save is also answered before returning; a queued one answers when its write is done.
  if (!state()) return answer(ok());
  auto queued = palvoro::session::save_in_place(*editor_, {}, answer);
  if (!queued) return answer(fail("project has not been saved yet; use Save As"));
  if (!*queued) answer(*queued);
}

void EditorSession::finish_writes_for_session_end() {
  // The order matters: the writes must be finished before their results are taken into the editor.
  // The editor is used without a test, so call this only while there is one.
  palvoro::session::finish_every_write();
  palvoro::session::take_written_saves(*editor_);
}

// Returns whether the save was queued, while the write's own result goes to the callback. A
// refusal is told only through the return value here.
Status EditorSession::save_in_background(std::function<void(const Status&)> written) {
  if (!state()) return ok();
  auto queued = palvoro::session::save_in_background(*editor_, std::move(written));
  if (!queued) return fail("project has not been saved yet; use Save As");
  return *queued;
}

Result<std::filesystem::path> EditorSession::save_as(const std::filesystem::path& folder) {
  EditorState* st = state();
  if (!st) return fail("no project is open");
  // Starts as a failure, so a save that never reports back is not mistaken for a success. It is
  // shared with the callback, which fills it in before it is returned.
  auto saved = std::make_shared<Result<std::filesystem::path>>(fail("the save did not finish"));
  palvoro::session::save_as(*editor_, folder, {.open = std::nullopt, .quiet = true},
                            [saved](const Result<std::filesystem::path>& outcome) { *saved = outcome; });
  finish_writes_for_session_end();
  return *saved;
}

void EditorSession::take_written_saves() {
  if (editor_) palvoro::session::take_written_saves(*editor_);
}

bool EditorSession::ask_save_as() { return editor_ && editor_->project && session::ask_save_as(*editor_); }

bool EditorSession::save_dialog_open() const { return editor_ && editor_->save_dialog_open; }

void EditorSession::poll_background_work() {
  // The editor's wake goes with every job started here, so that a job's
  // progress and its end reach an idle window as they happen.
  if (EditorState* st = state()) st->poll_background_work(editor_->wake);
}

void EditorSession::follow_open_mark() {
  if (editor_) editor_->follow_open_mark();
}

bool EditorSession::has_project() const { return editor_ && editor_->project.has_value(); }

}  // namespace palvoro::app
