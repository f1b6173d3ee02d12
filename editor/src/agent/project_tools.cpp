// Saving, renaming and summing up the open project for agents.

#include "editor/src/agent/project_tools.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/log.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/agent/part_place.h"
#include "editor/src/agent/replies.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/projects/projects.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/session/editor.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/session/saving.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/titlebar/title_bar.h"
#include "ui-kit/src/widgets/words.h"
#include "project/src/document.h"

namespace palvoro::agents {

namespace fs = std::filesystem;

namespace {

json::Value path_data(const fs::path& p) { return json::Value::object({{"path", p.string()}}); }

// The reply when it came already (nothing had to be waited for), else the
// call waits for it.
ToolOutcome answered_or_pending(KeptAnswer<Reply> later) {
  if (auto now = later.take()) return std::move(*now);
  return Pending{std::move(later)};
}

}  // namespace

ToolOutcome save_project_tool(Editor& editor, const json::Value& args) {
  EditorState& state = *editor.project;
  if (auto text = arg_text(args, "path")) {
    fs::path path(*text);
    if (!path.is_absolute()) return bad_arguments("path must be absolute.");
    const std::string ext = path.extension().string();
    if (ext.size() < 2 || !document::is_project_extension(std::string_view(ext).substr(1)))
      path = fs::path(path.string() + ".palvoro");
    const fs::path parent = path.parent_path();
    std::error_code ec;
    if (parent.empty() || !fs::is_directory(parent, ec))
      return bad_arguments(fmt::format("{} isn't a folder.", parent.empty() ? std::string("/") : parent.string()));
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec)
      return bad_arguments(
          fmt::format("{} is there already: give a new name (Palvoro doesn't save over another project).",
                      path.string()));
    // Answered once the project is on disk in its new folder, written
    // behind the window.
    auto [giving, reply] = kept_answer<Reply>();
    auto shared = std::make_shared<Answering<Reply>>(std::move(giving));
    session::save_as(editor, path, {}, [shared, path, parent](const Result<fs::path>& saved) {
      if (!saved) {
        // In the person's words, naming the project and no path; the whole
        // error goes to the log.
        log::line("agents", "save_project to " + path.string() + " failed: " + saved.error().to_string());
        (void)shared->give(tool_error_text(
            "save_failed", export_files::save_failure_words(saved.error(), parent, path.stem().string())));
        return;
      }
      (void)shared->give(tool_reply(
          fmt::format("Saved as {}: the editor works on it now, and Palvoro saves it on its own.", saved->string()),
          path_data(*saved)));
    });
    return answered_or_pending(std::move(reply));
  }
  if (!state.folder)
    return tool_error("needs_path",
                      "This recording has no project file yet: give path (where the .palvoro project goes, e.g. "
                      "~/Videos/Palvoro/Feature demo as an absolute path); Palvoro then saves on its own.");
  // Answered once the project is on disk, written behind the window.
  const fs::path folder = *state.folder;
  const std::string name = state.name();
  auto [giving, reply] = kept_answer<Reply>();
  auto shared = std::make_shared<Answering<Reply>>(std::move(giving));
  const auto answer = [shared, folder, name](const Status& st) {
    if (!st) {
      log::line("agents", "save_project failed: " + st.error().to_string());
      (void)shared->give(tool_error_text("save_failed", export_files::save_failure_words(st.error(), folder, name)));
      return;
    }
    (void)shared->give(tool_reply(fmt::format("Saved {}.", folder.string()), path_data(folder)));
  };
  if (const auto st = session::save_in_place(editor, answer); !st || !*st) answer(st.value_or(Status{}));
  return answered_or_pending(std::move(reply));
}

namespace {

void say_unsaved(Reply& reply, const std::string& unsaved) {
  if (!reply.text.empty()) reply.text += ' ';
  reply.text += unsaved;
  if (reply.data.is_object()) reply.data["saved"] = false;
}

// Why the agent's change is not saved as it hears of it, or none when the
// save goes ahead.
std::optional<std::string> unsaved_change(const Editor& editor) {
  const EditorState& state = *editor.project;
  if (!state.folder) return "It isn't saved yet: this recording has no project file (save_project with a path keeps it).";
  if (!editor.prefs.autosave || !editor.options.autosave_allowed)
    return "It isn't saved yet: autosave is off (save_project saves it).";
  return std::nullopt;
}

// In the person's words, naming the project and no path (a full disk, a
// folder that can't be written to); the whole error goes to the log.
std::string save_failed(const Error& error, const fs::path& folder, const std::string& name) {
  log::line("agents", "an agent's change could not be saved: " + error.to_string());
  return fmt::format("It isn't saved yet: {} Palvoro tries again on its own.",
                     export_files::save_failure_words(error, folder, name));
}

}  // namespace

void keep_agent_change(Editor& editor, std::uint64_t revision_before, Reply reply, Answering<Reply> answer) {
  session::take_written_saves(editor);
  if (!reply.ok || !editor.project || editor.project->edit_revision == revision_before || !editor.project->dirty) {
    (void)answer.give(std::move(reply));
    return;
  }
  if (auto unsaved = unsaved_change(editor)) {
    say_unsaved(reply, *unsaved);
    (void)answer.give(std::move(reply));
    return;
  }
  // The answer waits on the writer's thread until the change is on disk.
  auto shared = std::make_shared<std::pair<Reply, Answering<Reply>>>(std::move(reply), std::move(answer));
  const fs::path folder = editor.project->folder.value_or(fs::path());
  const std::string name = editor.project->name();
  const auto queued = session::save_in_background(editor, [shared, folder, name](const Status& written) {
    if (!written) say_unsaved(shared->first, save_failed(written.error(), folder, name));
    (void)shared->second.give(std::move(shared->first));
  });
  if (queued && !*queued) {
    say_unsaved(shared->first, save_failed(queued->error(), folder, name));
    (void)shared->second.give(std::move(shared->first));
  }
}

ToolOutcome keep_agent_change(Editor& editor, std::uint64_t revision_before, Reply reply) {
  auto [giving, later] = kept_answer<Reply>();
  keep_agent_change(editor, revision_before, std::move(reply), std::move(giving));
  // Answered at once when there is no save to wait for.
  return answered_or_pending(std::move(later));
}

void trash_for_agent(Editor& editor, const std::string& agent,
                     std::function<void(std::variant<fs::path, std::string>)> then) {
  if (!editor.project || !editor.project->folder) return then(std::string("The open recording has no project yet."));
  const fs::path folder = *editor.project->folder;
  const std::string label = home::project_label(folder);
  Editor* e = &editor;
  const auto moved = [e, agent, label, folder, then](const sheets::TrashOutcome& o) {
    if (o.failed) {
      if (!o.repeated) e->toast(static_cast<ToastLevel>(o.level), o.title, o.detail, o.seconds);
      return then(o.detail ? o.title + ": " + *o.detail : o.title);
    }
    // Asked for again while it waited: another caller's toast tells of it.
    if (o.repeated) return then(folder);
    if (o.level == 3) {
      e->toast(ToastLevel::Warning,
               ui_kit::words::in_desktop_words_owned(
                   fmt::format("{} moved \u201c{}\u201d to the Trash, but not its recording", agent, label)),
               o.detail, 4.5);
    } else {
      e->toast(ToastLevel::Success,
               ui_kit::words::in_desktop_words_owned(fmt::format("{} moved \u201c{}\u201d to the Trash", agent, label)),
               ui_kit::words::in_desktop_words_owned("A take it recorded itself. Restore it from the Trash."), 4.5);
    }
    then(folder);
  };
  sheets::trash_project(editor, sheets::trash_sheet_for(folder), moved);
}

ToolOutcome rename_project_tool(Editor& editor, const json::Value& args, bool agent_exporting) {
  EditorState& state = *editor.project;
  // Given as typed: a name of spaces alone is refused with its reason.
  const auto given = args.is_object() ? args.find("name") : args.end();
  if (given == args.end() || !given->is_string() || given->get_ref<const std::string&>().empty())
    return bad_arguments("rename_project takes the new name.");
  if (!state.folder)
    return tool_error("needs_save", "This recording has no project file yet: save it first (save_project with a path).");
  const fs::path old_folder = *state.folder;
  auto renamed =
      editing::rename_project(state, given->get<std::string>(), editor.export_running || agent_exporting,
                              takes::recording_into_project(editor));
  if (!renamed) return tool_error_text("rename_failed", "Couldn't rename it: " + renamed.error().to_string() + ".");
  Reply reply = tool_reply(fmt::format("The project is \u201c{}\u201d now.", state.name()), path_data(renamed->folder));
  if (renamed->unread) {
    reply.text += " Its recording couldn't be read again in the new folder: " + *renamed->unread + ".";
    reply.data["recording_read"] = false;
  }
  if (renamed->folder == old_folder) return reply;
  editor.push_request(EditorRequest{RequestKind::ProjectRenamed, old_folder, renamed->folder, std::nullopt});
  // The project is written in its new folder on its writer's thread, and the
  // answer goes once it is on disk: the window goes on meanwhile, however
  // busy the disk. A failed write leaves the project unsaved there, for the
  // autosave to try again, and the answer says so; the rename itself stands.
  auto [giving, later] = kept_answer<Reply>();
  auto shared = std::make_shared<std::pair<Reply, Answering<Reply>>>(std::move(reply), std::move(giving));
  const std::string name = state.name();
  const fs::path folder = renamed->folder;
  const auto queued = session::save_renamed_in_background(editor, [shared, folder, name](const Status& written) {
    if (!written) say_unsaved(shared->first, save_failed(written.error(), folder, name));
    (void)shared->second.give(std::move(shared->first));
  });
  if (queued && !*queued) say_unsaved(shared->first, save_failed(queued->error(), folder, name));
  if (!queued || !*queued) (void)shared->second.give(std::move(shared->first));
  return answered_or_pending(std::move(later));
}

std::optional<json::Value> project_status(const Editor& editor) {
  if (!editor.project) return std::nullopt;
  const EditorState& s = *editor.project;
  const double length = s.length_ms();
  std::size_t spoken = 0;
  for (const NarrationClip& line : s.project.narration) spoken += line.current_audio() ? 1 : 0;
  const bool camera_take = std::any_of(s.project.camera_takes.begin(), s.project.camera_takes.end(),
                                       [&](const CameraTake& t) { return s.folder && t.video_path(*s.folder); });
  const bool recorded_camera =
      std::any_of(s.recording.cameras.begin(), s.recording.cameras.end(), [](const auto& c) { return c.has_value(); });
  const bool presenter = s.style.camera.presenter.has_value();
  const bool presenter_mode =
      presenter || (editor.narration_pane && narration_ui::presenter_mode(*editor.narration_pane, s));
  const bool transcribing = editor.transcriber && editor.transcriber->running && editor.transcriber->running();
  json::Value out = json::Value::object();
  out["name"] = s.name().empty() ? std::string("Untitled") : s.name();
  out["path"] = s.folder ? json::Value(s.folder->string()) : json::Value();
  out["recording"] = s.project.recording.string();
  out["length"] = std::isfinite(length) ? std::round(length) / 1000 : 0.0;
  out["clips"] = s.live_slices().size();
  out["clicks"] = edits::click_callout_drafts(s).size();
  out["saved"] = !s.dirty;
  out["transcribed"] = s.transcript && !s.transcript->words.empty();
  out["transcribing"] = transcribing;
  out["has_camera"] = camera_take || presenter || recorded_camera;
  out["narration"] = json::Value::object({{"lines", s.project.narration.size()},
                                          {"spoken", spoken},
                                          {"narrator", presenter_mode ? "presenter" : "voice"}});
  const std::string* undo = s.journal.head_label();
  out["undo"] = undo ? json::Value(*undo) : json::Value();
  return out;
}

std::variant<PartPlan, Reply> part_recording_plan(const Editor& editor, const json::Value& args) {
  if (!editor.project) return no_project();
  static const json::Value kNoPart;
  const json::Value* part = &kNoPart;
  if (args.is_object()) {
    if (auto it = args.find("part"); it != args.end()) part = &*it;
  }
  auto plan = parts::resolve_part_placement(*editor.project, *part);
  if (auto* why = std::get_if<std::string>(&plan)) return bad_arguments(*why);
  return std::get<PartPlan>(std::move(plan));
}

}  // namespace palvoro::agents
