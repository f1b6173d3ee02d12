#pragma once
// The open project as the application holds it: the editor of a project or
// recording folder (its frame draws the main window's editor screen), with
// what the application needs to know before leaving it. A video or a PDF is
// imported into a project of its own first.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/error.h"

namespace palvoro {
struct Editor;
struct EditorState;
}

namespace palvoro::ui_kit {
class Host;
}

namespace palvoro::app {

class EditorSession {
 public:
  // Reads a folder to open as an editor session (a project, its backup, or
  // a bare recording), behind the window: the open's job runs it, once the
  // saves into the folder still being written are on disk. Fails with the
  // cause and "opening <path>" when nothing there opens (a video or a PDF
  // file included: those are imported).
  static Result<EditorState> read(const std::filesystem::path& path);
  // The editor session of what `read` gave, on the window thread. The
  // editor keeps its preferences in `prefs_file` (none: the per-user
  // default).
  static EditorSession made_of(const std::filesystem::path& path, EditorState state,
                               const std::optional<std::filesystem::path>& prefs_file = std::nullopt);

  // Whether a project folder's file reads (its own or its last save),
  // without opening it, behind the window as `read` is: what a person is
  // told before the open project is put away for one that cannot open.
  // Other paths pass.
  static Status probe(const std::filesystem::path& path);

  EditorSession(EditorSession&&) noexcept;
  EditorSession& operator=(EditorSession&&) noexcept;
  ~EditorSession();

  const std::filesystem::path& path() const { return path_; }
  // The project folder, when the session has one (a bare recording has none
  // until it is saved somewhere).
  std::optional<std::filesystem::path> folder() const;
  // The display name: the project folder's (else the recording's, else the
  // file's) stem.
  std::string project_name() const;
  std::optional<std::filesystem::path> recording() const;
  // What opening could not read, oldest first.
  const std::vector<std::string>& notices() const;

  bool has_unsaved_changes() const;
  // Writes what is still being typed (a slide's words) into the project.
  void finish_typing(ui_kit::Host& host);
  // Work that must end before the project closes: none, an export (true)
  // or an import (false).
  std::optional<bool> blocking_work() const;
  // The busy notice the progress sheet shows while a leave waits for that
  // work: its message and button label; none removes it.
  void set_busy_notice(std::optional<std::pair<std::string, std::string>> notice);
  // Whether the notice still shows (the person's withdraw click removes it).
  bool busy_notice_shown() const;
  // Whether the editor records a take of its own, and telling it to stop.
  bool recording_take() const;
  void stop_take();
  // Whether the project may be saved now without asking: it has its folder
  // and recording, autosave is on and allowed, and no save dialog is open.
  bool can_save_quietly() const;
  // Saves the project in place, waiting for the write: for the session's
  // end, whose steps are bounded as a whole; a session without a project
  // saves nothing.
  Status save();
  // Saves the project in place behind the window; `answer` runs on the UI
  // thread with the outcome once the write is taken in (at once when there
  // is nothing to write or it cannot be handed over).
  void save_then(std::function<void(const Status&)> answer);
  // Hands the project to its writer's thread; `written` runs there with the
  // outcome. Fails at once when it cannot be handed over (no folder, the
  // folder gone, a hook that refuses). Once written, `take_written_saves`
  // counts the project saved.
  Status save_in_background(std::function<void(const Status&)> written);
  // Saves the project into the new folder `folder`, which the editor then
  // works on (a failure leaves nothing there and is only logged): where a
  // recording never saved as a project keeps its edits when nobody is there
  // to choose a place. Waits for the write, as `save` does.
  Result<std::filesystem::path> save_as(const std::filesystem::path& folder);
  void take_written_saves();
  // Opens the chooser that saves the project under a new name and place
  // (false when a chooser is open already), and whether one is open.
  bool ask_save_as();
  bool save_dialog_open() const;
  // Once a frame: the session's background work.
  void poll_background_work();
  // Once a frame: the open project's in-use mark follows its folder.
  void follow_open_mark();
  // Whether the editor still holds a project (it closes one it moved to the
  // Trash).
  bool has_project() const;

  // The editor session itself.
  EditorState* state();
  const EditorState* state() const;
  // The editor whose frame draws the session.
  palvoro::Editor* editor() { return editor_.get(); }

 private:
  EditorSession() = default;
  // Waits for the writes on their way and takes them in (the session's end).
  void finish_writes_for_session_end();
  std::filesystem::path path_;
  std::unique_ptr<palvoro::Editor> editor_;
};

}  // namespace palvoro::app
