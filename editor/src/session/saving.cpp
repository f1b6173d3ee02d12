#include "editor/src/session/saving.h"

#include "base/src/log.h"
#include "editor/src/session/opening.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"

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

}  // namespace

std::optional<Result<std::filesystem::path>> save_now(Editor& e) {
  if (!e.project || !e.project->folder) return std::nullopt;
  if (std::optional<std::string> failed = refused_by_pre_save(e)) return Result<std::filesystem::path>(fail(*failed));
  // The same edits are not written twice.
  if (written_on_its_way(e)) return *e.project->folder;
  if (Status st = e.project->save(); !st) return Result<std::filesystem::path>(tl::unexpected(st.error()));
  const std::filesystem::path folder = *e.project->folder;
  mark_saved(e, folder);
  return folder;
}

std::optional<Status> save_in_background(Editor& e, ProjectWriter::Written written) {
  if (!e.project || !e.project->folder) return std::nullopt;
  if (std::optional<std::string> failed = refused_by_pre_save(e)) return Status(fail(*failed));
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
  take_written_saves(e);
  EditorState& s = *e.project;
  const std::uint64_t revision = s.edit_revision;
  // The same edits are not written twice.
  const bool on_its_way = s.writer && s.writer->tell_when_written(revision, *s.folder, written);
  if (!on_its_way) {
    if (Status queued = s.save_in_background(std::move(written), e.wake); !queued) return queued;
  }
  if (answer) s.when_written.push_back({revision, std::move(answer)});
  return Status{};
}

namespace {

// The answers of the saves the one written held, oldest first, each with
// that save's outcome.
void take_answers_up_to(EditorState& s, const ProjectWriter::Finished& f,
                        std::vector<std::pair<std::function<void(const Status&)>, Status>>& due) {
  std::erase_if(s.when_written, [&](EditorState::WhenWritten& w) {
    if (w.revision > f.revision) return false;
    due.emplace_back(std::move(w.answer), f.status);
    return true;
  });
}

}  // namespace

void take_written_saves(Editor& e) {
  if (!e.project) return;
  std::vector<std::pair<std::function<void(const Status&)>, Status>> due;
  for (const ProjectWriter::Finished& f : e.project->take_written_saves()) {
    if (!f.status) {
      // Whoever asked hears why; the autosave tries again.
      log::line("editor", "the project could not be saved: " + f.status.error().to_string());
    } else if (!e.project->dirty && f.revision == e.project->edit_revision) {
      mark_saved_at(e, f.folder, f.revision);
    }
    take_answers_up_to(*e.project, f, due);
  }
  // Last: an answer may open another project.
  for (auto& [answer, status] : due) answer(status);
}

bool written_on_its_way(Editor& e) {
  if (!e.project || !e.project->dirty || !e.project->writer) return false;
  e.project->writer->drain();
  take_written_saves(e);
  return !e.project->dirty;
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

}  // namespace palvoro::session
