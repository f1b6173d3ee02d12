/*
 * Runs the editor's single import slot and shows the progress of an agent's batch of edits.
 * `start_adding_video` fills the slot, and `poll_import` draws the sheet each frame until a result
 * arrives, frees the slot and then acts on the result. A finished video is taken in by reloading
 * the recording, adding the part and dropping the player, preview and timeline view built on the
 * old recording.
 */
#include "editor/src/frame/imports.h"

#include <fmt/format.h>

#include "editor/src/agent/edit_tool.h"
#include "editor/src/common/deferred_note.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/sheet.h"

#include "base/src/unicode.h"
#include "editor/src/frame/effects.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/edits/video_part_edits.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/session/toasts.h"

namespace palvoro::frame {

namespace fs = std::filesystem;

namespace {

// Compares resolved paths, so a folder reached through a symbolic link still matches. If either
// path can't be resolved, both are compared by their text alone, where "/a/b/../c" equals "/a/c".
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const fs::path ca = fs::weakly_canonical(a, ec);
  const fs::path cb = ec ? fs::path() : fs::weakly_canonical(b, ec);
  if (!ec) return ca.lexically_normal() == cb.lexically_normal();
  return a.lexically_normal() == b.lexically_normal();
}

void free_slot(Editor& e) {
  e.import_job.reset();
  e.import_running = false;
}

// The video went into the open project's recording: read it again and lay
// the new take at the end, as one undo step.
void take_in_added_video(Editor& e, ui_kit::Host& host, const fs::path& project, const fs::path& video) {
  // Another project may be open by the time the import ends; the video then belongs to a folder
  // that isn't this one, and the open project is left alone.
  if (!e.project || !e.project->folder || !same_folder(project, *e.project->folder)) return;
  EditorState& s = *e.project;
  // The reload has to come first: the part added below is made from the video the recording now
  // contains.
  if (auto st = edits::reload_recording(s); !st) {
    e.push_effect(EditorEffect::error("Reloading the recording failed", st.error().to_string()));
    return;
  }
  if (!edits::add_video_part(s)) return;
  // The preview and the timeline's view start again from the new recording.
  e.player.reset();
  e.playing = false;
  e.shuttle_speed = 0;
  e.clock_running = false;
  if (e.stage && e.stage->slot) {
    // The old preview ends behind the window.
    e.stage->slot->retire();
    e.stage->slot.reset();
  }
  e.timeline.reset();
  EditorEffect t = EditorEffect::toast(ToastLevel::Success, added_video_title(video),
                                       ui_kit::words::in_desktop_words_owned("A new part of the video. Ctrl+Z to undo"), 4.5);
  t.action = "Undo";
  // Binds the toast's Undo action to this edit, so it comes after the part was added.
  session::bind_undo_toast(e, host, t);
}

}  // namespace

std::string added_video_title(const fs::path& video) {
  const std::string name = unicode::to_utf8_lossy(video.filename().string());
  return name.empty() ? std::string("Added the video") : "Added \u201c" + name + "\u201d";
}

void start_adding_video(Editor& e, const fs::path& video) {
  // One import at a time: a second request while the slot is taken is dropped without a message.
  if (!e.project || e.import_job) return;
  const fs::path project = e.project->folder.value_or(fs::path());
  // A project with no folder yet becomes a failed result, so it is reported by the same error
  // toast as an import that couldn't start.
  auto job = project.empty() ? Result<import::ImportJob>(fail("save the project first"))
                             : import::start(import::ImportRequest::add_video(video, project), {}, e.wake);
  if (!job) {
    e.push_effect(EditorEffect::error("Couldn’t add the video", job.error().to_string()));
    return;
  }
  e.import_job.emplace(std::move(*job));
  e.import_running = true;
}

void show_agent_batch(Editor& e, ui_kit::Ui& ui) {
  using namespace ui_kit;
  const auto progress = agents::agent_batch_progress(e);
  if (!progress) return;
  sheet::Sheet s = sheet::make("agent-batch", fmt::format("{} is changing the edit", progress->agent));
  s = sheet::width(sheet::subtitle(std::move(s), "Your own changes wait until it\u2019s done."), 440);
  // The sheet can't be dismissed, which leaves Stop as its one control.
  s = sheet::closable(std::move(s), false);
  bool stop = false;
  (void)sheet::show(
      s, ui,
      [&](Ui& body) {
        // A total of 0 shows an empty bar instead of dividing by zero; 3 of 12 gives 0.25.
        pieces::progress_body(body, progress->total ? float(progress->done) / float(progress->total) : 0.0f,
                              fmt::format("{} of {} operations", progress->done, progress->total));
        return 0;
      },
      [&](Ui& footer) {
        stop = button_ui(footer, KitButton("Stop").with_size(ButtonSize::Medium)).clicked;
        return 0;
      });
  // Acted on once the sheet is fully drawn, not from inside its footer callback.
  if (stop) agents::stop_agent_batch(e);
  // Asks for another frame at once, so the batch moves on without waiting for input.
  ui.host().request_repaint_after(0);
}

void poll_import(Editor& e, ui_kit::Ui& ui) {
  if (!e.import_job) return;
  ui_kit::Host& host = ui.host();
  import::ImportJob& job = *e.import_job;
  auto result = import::poll(job, &host);
  // No result yet means the job is still running, and its sheet is drawn for this frame.
  if (!result) {
    (void)import::sheet(job, ui, &e.deferred_request);
    return;
  }
  // Copied out because `job` refers into the slot, and `free_slot` destroys it.
  const import::ImportKind kind = job.kind;
  const fs::path video = job.request.file;
  // Freed before the outcome is looked at, so each return below leaves the slot open for the next
  // import.
  free_slot(e);
  if (std::holds_alternative<import::Stopped>(*result)) {
    if (kind == import::ImportKind::AddVideo) e.toast(ToastLevel::Info, "Stopped: the video wasn’t added");
    return;
  }
  // A string is the error text; the path left as the last case is the project folder the video was
  // added to.
  if (const auto* error = std::get_if<std::string>(&*result)) {
    if (kind == import::ImportKind::AddVideo) e.push_effect(EditorEffect::error("Couldn’t add the video", *error));
    return;
  }
  if (kind == import::ImportKind::AddVideo) take_in_added_video(e, host, std::get<fs::path>(*result), video);
}

}  // namespace palvoro::frame
