#pragma once
// The editor's work on the open project as files, each on a "project-files"
// thread that reports one notice: the project packed as a ZIP onto the
// clipboard, the recording's raw files copied into a chosen folder, and the
// look kept for the next new project.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace palvoro {
struct Editor;
}

namespace palvoro::project_files {

// "12 KB", "340 MB", "2.1 GB" (at least 1 KB).
std::string size_text(std::uint64_t bytes);

// Packs the project folder (with its recording) into a ZIP in the project
// ZIP folder and puts it on the clipboard as a file. The caller has saved
// the project.
void copy_project_zip(struct palvoro::Editor& editor, const std::filesystem::path& project, const std::string& name);

// Asks for the folder to export the raw recording files to, opening in the
// folder that holds the project.
bool ask_raw_export(palvoro::Editor& editor);

// Copies the raw files of the project's recording into `destination` on a
// job; its end is a toast, and the folder written is revealed.
void export_raw_files(palvoro::Editor& editor, const std::filesystem::path& project,
                      const std::filesystem::path& destination, const std::string& name);

// After a save: when the presets library keeps the last project's look and
// the open project's look differs from the one last kept, keeps it on a job
// ("Remembering the look"); a failure is only logged.
void remember_look(palvoro::Editor& editor);

// The open project's folder; none without a project or for a recording
// never saved as one.
std::optional<std::filesystem::path> open_project_folder(const palvoro::Editor& editor);
// Shows the open project's folder in the file manager, or the recording's
// folder for a recording never saved as a project.
void reveal_project(palvoro::Editor& editor);

}  // namespace palvoro::project_files
