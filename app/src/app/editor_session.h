#pragma once
// The open project as the application holds it: what the main window shows
// of it and what the application needs to know before leaving it. The
// editor's own screens take over this place; until then a session opens a
// project folder, a recording folder, a video or a PDF and tells its name,
// length and folder.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/error.h"

namespace palvoro::app {

class EditorSession {
 public:
  // Fails with the cause and "opening <path>" when nothing there opens.
  static Result<EditorSession> open(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  // The project folder, when the session has one.
  const std::optional<std::filesystem::path>& folder() const { return folder_; }
  // The display name: the file stem of the path ("Demo 1" of "Demo 1.palvoro").
  std::string project_name() const;
  // The recording's length in milliseconds (0 when unknown).
  double length_ms() const { return length_ms_; }
  const std::optional<std::filesystem::path>& recording() const { return recording_; }

  // Nothing is edited yet, so nothing waits to be saved and no background
  // work holds the project open.
  bool has_unsaved_changes() const { return false; }
  bool is_idle() const { return true; }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> folder_;
  std::optional<std::filesystem::path> recording_;
  double length_ms_ = 0;
};

// "1:05" or "1:02:03" for a length in milliseconds.
std::string length_text(double ms);

}  // namespace palvoro::app
