#include "editor/src/agent/editor_transcriber.h"

#include "editor/src/agent/jobs.h"
#include "editor/src/agent/jobs_work.h"

namespace palvoro::agents {

Editor::Transcriber editor_transcriber(Jobs& jobs, Editor& editor) {
  Editor::Transcriber t;
  // A run or failure of another project's session is not this project's.
  auto mine = [&editor](std::uint64_t session) {
    return editor.project && editor.project->session_number == session;
  };
  t.start = [&jobs, &editor](const TranscriptionRequest& request) -> Status {
    if (!editor.project) return fail("no project is open");
    return editor_tasks(jobs).start_transcription(*editor.project, request, editor.wake);
  };
  t.running = [&jobs, mine]() -> std::optional<Editor::Transcriber::Progress> {
    const EditorTasks& tasks = editor_tasks(jobs);
    if (!tasks.transcription || !mine(tasks.transcription->session)) return std::nullopt;
    return Editor::Transcriber::Progress{tasks.transcription->stage, tasks.transcription->fraction};
  };
  t.last_error = [&jobs, mine]() -> std::optional<std::string> {
    const EditorTasks& tasks = editor_tasks(jobs);
    if (!tasks.transcription_error || !mine(tasks.transcription_error->first)) return std::nullopt;
    return tasks.transcription_error->second;
  };
  t.respelled = [&jobs, mine]() -> std::size_t {
    const EditorTasks& tasks = editor_tasks(jobs);
    if (!tasks.transcription_respelled || !mine(tasks.transcription_respelled->first)) return 0;
    return tasks.transcription_respelled->second;
  };
  t.cancel = [&jobs, mine] {
    EditorTasks& tasks = editor_tasks(jobs);
    if (tasks.transcription && mine(tasks.transcription->session)) tasks.transcription->stop();
  };
  return t;
}

}  // namespace palvoro::agents
