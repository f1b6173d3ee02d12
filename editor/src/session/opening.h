#pragma once
// What a file on disk is to the editor (a video, a PDF, a picture, a preset
// package, a project or recording folder), and opening such a folder into
// the editor in place of the open session.

#include <filesystem>
#include <string>

#include "base/src/error.h"

namespace palvoro {
struct Editor;
struct EditorState;
}

namespace palvoro::session {

bool is_video_file(const std::filesystem::path& path);
bool is_pdf_file(const std::filesystem::path& path);
bool is_picture_path(const std::filesystem::path& path);
bool is_preset_package(const std::filesystem::path& path);
// A folder holding a project or a recording.
bool is_openable_folder(const std::filesystem::path& path);

// Reads a project or recording folder to open it, on the thread of the open
// (never the window's): once no save into the folder is still being
// written, so that a project reopened at once holds every edit. Every open
// of a project reads it here, whoever asked for it.
Result<EditorState> read_for_opening(const std::filesystem::path& folder);
// What the projects screen says while `folder` is being read to open.
std::string opening_label(const std::filesystem::path& folder);

// Opens a project or recording folder into the editor, replacing the open
// session; refused while an import runs. The folder is read behind the
// window (`read_for_opening`) and opens at the frame after
// (`take_opened_projects`); a newer open replaces one still being read.
// Notices of the opening become toasts.
void open_path(Editor& editor, const std::filesystem::path& folder);
// Once a frame: a session read behind the window takes the open one's
// place. True when one was taken in (or failed to open).
bool take_opened_projects(Editor& editor);

}  // namespace palvoro::session
