#pragma once
// What a file on disk is to the editor (a video, a PDF, a picture, a preset
// package, a project or recording folder), and opening such a folder into
// the editor in place of the open session.

#include <filesystem>

namespace palvoro {
struct Editor;
}

namespace palvoro::session {

bool is_video_file(const std::filesystem::path& path);
bool is_pdf_file(const std::filesystem::path& path);
bool is_picture_path(const std::filesystem::path& path);
bool is_preset_package(const std::filesystem::path& path);
// A folder holding a project or a recording.
bool is_openable_folder(const std::filesystem::path& path);

// Opens a project or recording folder into the editor, replacing the open
// session; refused while an import runs. The folder is read behind the
// window and opens at the frame after (`take_opened_projects`); a newer open
// replaces one still being read. Notices of the opening become toasts.
void open_path(Editor& editor, const std::filesystem::path& folder);
// Once a frame: a session read behind the window takes the open one's
// place. True when one was taken in (or failed to open).
bool take_opened_projects(Editor& editor);

}  // namespace palvoro::session
