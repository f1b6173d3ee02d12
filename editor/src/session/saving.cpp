#include "editor/src/session/saving.h"

#include "base/src/log.h"
#include "base/src/waits.h"
#include "editor/src/session/opening.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/media.h"

namespace palvoro::session {

namespace {

void mark_saved_at(Editor& e, const std::filesystem::path& folder, std::uint64_t revision) {
  e.saved_revision = revision;
  e.retry_deadline.reset();
  e.retry_delay = std::chrono::milliseconds(0);
  // The request also keeps the saved project's look for the next one.
  EditorRequest saved{RequestKind::ProjectSaved, folder, std::nullopt, std::nullopt};
  saved.keeps_place = e.renamed_revision == revision;
  e.renamed_revision.reset();
  e.push_request(std::move(saved));
}

void mark_saved(Editor& e, const std::filesystem::path& folder) { mark_saved_at(e, folder, e.project->edit_revision); }

std::optional<std::string> refused_by_pre_save(Editor& e) { return e.pre_save ? e.pre_save() : std::nullopt; }

// Whether the writer has the copy of the open project's edits as they stand
// now on its way into its folder, or wrote it there and its outcome is not
// yet taken in: `written` is then that save's (taken).
bool same_copy_on_its_way(Editor& e, ProjectWriter::Written& written) {
  EditorState& s = *e.project;
  return s.writer && s.writer->tell_when_written(s.edit_revision, *s.folder, written);
}

}  // namespace

std::optional<Result<std::filesystem::path>> save_now(Editor& e) {
  if (!e.project || !e.project->folder) return std::nullopt;
  const std::filesystem::path folder = *e.project->folder;
  // Through the writer's queue, as every save of the open project: the same
  // edits already on their way answer for this one.
  auto outcome = std::make_shared<Status>(fail("the save did not finish"));
  std::optional<Status> queued = save_in_place(e, {}, [outcome](const Status& st) { *outcome = st; });
  if (!queued) return std::nullopt;
  if (!*queued) return Result<std::filesystem::path>(tl::unexpected(queued->error()));
  e.project->writer->drain();
  take_written_saves(e);
  if (!*outcome) return Result<std::filesystem::path>(tl::unexpected(outcome->error()));
  return folder;
}

std::optional<Status> save_in_background(Editor& e, ProjectWriter::Written written) {
  if (!e.project || !e.project->folder) return std::nullopt;
  if (std::optional<std::string> failed = refused_by_pre_save(e)) return Status(fail(*failed));
  // The same edits are not written twice (a leave or a quit just after the
  // autosave's write landed).
  if (same_copy_on_its_way(e, written)) return Status{};
  return e.project->save_in_background(std::move(written), e.wake);
}

std::optional<Status> save_renamed_in_background(Editor& e, ProjectWriter::Written written) {
  std::optional<Status> queued = save_in_background(e, std::move(written));
  if (queued && *queued) e.renamed_revision = e.project->edit_revision;
  return queued;
}

std::optional<Status> save_in_place(Editor& e, ProjectWriter::Written written,
                                    std::function<void(const Status&)> answer) {
  if (!e.project || !e.project->folder) return std::nullopt;
  if (std::optional<std::string> failed = refused_by_pre_save(e)) return Status(fail(*failed));
  // The same edits are not written twice. The writer is asked before any
  // outcome is taken in here: a write that lands while the window looks is
  // found on its way or written, never missed between the two.
  if (!same_copy_on_its_way(e, written)) {
    // Older writes' outcomes first, so that one that failed does not answer
    // for this save.
    const std::uint64_t session = e.project->session_number;
    take_written_saves(e);
    if (!e.project || e.project->session_number != session || !e.project->folder) return std::nullopt;
    if (Status queued = e.project->save_in_background(std::move(written), e.wake); !queued) return queued;
  }
  EditorState& s = *e.project;
  if (answer) s.when_written.push_back({s.edit_revision, *s.folder, std::move(answer)});
  return Status{};
}

namespace {

struct DueAnswer {
  std::function<void(const Status&)> answer;
  Status status;
  bool takes_into_session = false;
};

// The answers of the saves the one written held (the same folder, the same
// edits or older ones), oldest first, each with that save's outcome.
void take_answers_up_to(EditorState& s, const ProjectWriter::Finished& f, std::vector<DueAnswer>& due) {
  std::erase_if(s.when_written, [&](EditorState::WhenWritten& w) {
    if (w.revision > f.revision || !paths::same_folder(w.folder, f.folder)) return false;
    due.push_back({std::move(w.answer), f.status, w.takes_into_session});
    return true;
  });
}

}  // namespace

void take_written_saves(Editor& e) {
  if (!e.project) return;
  std::vector<DueAnswer> due;
  for (const ProjectWriter::Finished& f : e.project->take_written_saves()) {
    const bool in_place = e.project->folder && paths::same_folder(*e.project->folder, f.folder);
    if (!f.status) {
      // Whoever asked hears why; the autosave tries again.
      log::line("editor", "the project could not be saved: " + f.status.error().to_string());
    } else if (in_place && !e.project->dirty && f.revision == e.project->edit_revision) {
      mark_saved_at(e, f.folder, f.revision);
    }
    take_answers_up_to(*e.project, f, due);
  }
  // Last: an answer may open another project.
  const std::uint64_t session = e.project->session_number;
  for (DueAnswer& d : due) {
    if (d.takes_into_session && (!e.project || e.project->session_number != session)) {
      log::line("editor", "a save into a new folder finished after its project was closed");
      continue;
    }
    d.answer(d.status);
  }
}

void finish_every_write() {
  waits::Allow keeping("the quit keeps the projects' edits");
  ProjectWriter::wait_for_every_write();
}

void after_save(Editor& e, const Result<std::filesystem::path>& outcome, const SaveFollowUp& follow_up) {
  if (!e.project) return;
  if (outcome) {
    mark_saved(e, *outcome);
    if (follow_up.open) {
      if (e.file_choice && e.file_choice->purpose == FileChoicePurpose::SaveAs) e.file_choice.reset();
      e.save_dialog_open = false;
      session::open_path(e, *follow_up.open);
    }
    return;
  }
  const std::string error = outcome.error().to_string();
  if (follow_up.quiet) {
    log::line("editor", "the project could not be saved: " + error);
    return;
  }
  // The desktop's Save panel cannot show an error of ours: a toast does.
  e.push_effect(EditorEffect::error("Couldn\u2019t save the project", error));
}

void save_as(Editor& e, const std::filesystem::path& target, SaveFollowUp follow_up,
             std::function<void(const Result<std::filesystem::path>&)> then) {
  if (!e.project) return;
  take_written_saves(e);
  Editor* editor = &e;
  auto answer = [editor, follow_up, then = std::move(then)](const Result<std::filesystem::path>& outcome) {
    after_save(*editor, outcome, follow_up);
    if (then) then(outcome);
    // What waited for the save (a question, the title) shows it at the
    // next frame.
    if (editor->wake) editor->wake();
  };
  if (Status queued = e.project->save_to_in_background(target, e.wake, answer); !queued)
    answer(tl::unexpected(queued.error()));
}

}  // namespace palvoro::session
