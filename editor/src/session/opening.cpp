#include "editor/src/session/opening.h"

#include "base/src/held_frames.h"
#include "base/src/unicode.h"
#include "base/src/window_jobs.h"
#include "editor/src/projects/projects.h"
#include "editor/src/session/editor.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::session {
namespace {

namespace fs = std::filesystem;

std::string lower_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  return unicode::to_lower(ext.empty() ? ext : ext.substr(1));
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

bool is_video_file(const fs::path& p) {
  const auto ext = lower_extension(p);
  return (ext == "mp4" || ext == "mov" || ext == "m4v") && regular_file(p);
}
bool is_pdf_file(const fs::path& p) { return lower_extension(p) == "pdf" && regular_file(p); }
bool is_picture_path(const fs::path& p) {
  const auto ext = lower_extension(p);
  return (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "heic" || ext == "webp" || ext == "tif" ||
          ext == "tiff" || ext == "gif" || ext == "bmp") &&
         regular_file(p);
}
bool is_preset_package(const fs::path& p) {
  const auto ext = lower_extension(p);
  return ext == "palvoropreset" || ext == "hbrspreset";
}
bool is_openable_folder(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return false;
  return regular_file(p / "project.json") || regular_file(p / "project.json.bak") || regular_file(p / "metadata.json");
}

Result<EditorState> read_for_opening(const fs::path& folder) {
  held_frames::hold_step("project-open");  // a test hook, off unless set: a disk slow to give the files
  // A project closed a moment ago may still be being written: it is read
  // once its writes are on disk, with every edit they hold.
  ProjectWriter::wait_for_writes_into(folder);
  return EditorState::open(folder);
}

std::string opening_label(const fs::path& folder) {
  return "Opening \u201c" + home::project_label(folder) + "\u201d\u2026";
}

namespace {

// The session read behind the window takes the open one's place.
void take_opened(Editor& e, Result<EditorState> opened) {
  e.opening_folder.reset();
  if (!opened) {
    e.push_effect(EditorEffect::error("Couldn’t open the project", opened.error().to_string()));
    return;
  }
  for (const std::string& notice : opened->notices)
    e.toast(ToastLevel::Warning, "Part of the project couldn\u2019t be read", notice);
  if (e.project) e.project->discard_session_recordings();
  e.project.emplace(std::move(*opened));
  e.player.reset();
  e.playing = false;
  e.shuttle_speed = 0;
  e.stop_at.reset();
  e.clock_running = false;
  e.autosave_revision_seen = e.project->edit_revision;
  e.retry_deadline.reset();
  e.retry_delay = std::chrono::milliseconds(0);
  e.autosave_write.reset();
  e.push_request(EditorRequest{RequestKind::OpenedProject, e.project->folder, std::nullopt, std::nullopt});
}

}  // namespace

void open_path(Editor& e, const fs::path& folder) {
  if (e.import_running) {
    e.toast(ToastLevel::Info, "Something is being imported already");
    return;
  }
  // Reading a project (its files, the recording's lists) takes a while on a
  // slow disk: it is done behind the window, which opens it once read.
  if (!e.opening_jobs) e.opening_jobs = std::make_unique<WindowJobs>(e.wake);
  Editor* editor = &e;
  e.opening = e.opening_jobs->start(
      "project-open", AtQuit::Stop, [folder](const CancelFlag&) { return read_for_opening(folder); },
      [editor](Result<EditorState> opened) { take_opened(*editor, std::move(opened)); });
  if (!e.opening) {
    e.opening_folder.reset();
    e.push_effect(EditorEffect::error("Couldn’t open the project", "no thread could be started"));
    return;
  }
  e.opening_folder = folder;
}

bool take_opened_projects(Editor& e) { return e.opening_jobs && e.opening_jobs->answer_ready() > 0; }

}  // namespace palvoro::session
