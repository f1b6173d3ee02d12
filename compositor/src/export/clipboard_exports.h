#pragma once
// Exports made for the clipboard: the per-user folder they go to and their
// file names.

#include <cstdint>
#include <filesystem>
#include <span>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::clipboard {

// "Clipboard Exports" in the per-user data folder; an error when the home
// folder is not known.
Result<std::filesystem::path> exports_folder();

// "<recording folder's stem>-<seconds since 1970>.<mp4|gif>", "export" for a
// folder without a stem and 0 for a clock before 1970.
std::string export_file_name(const std::filesystem::path& recording_folder, std::int64_t unix_seconds,
                             exporting::ExportFormat format);

// Puts the files on the clipboard as a file list; "couldn't put the file on
// the clipboard (...)" with the clipboard's own words when it refuses.
Status copy_files(std::span<const std::filesystem::path> paths);
Status copy_file(const std::filesystem::path& path);

using ClipboardOutcome = std::variant<std::filesystem::path, exporting::ExportCancelled, Error>;

// Renders the project into a file of its own in the exports folder ("both"
// writes H.264 only) and puts that file on the clipboard.
ClipboardOutcome export_to_clipboard(const Scene& scene, const exporting::ExportSettings& settings,
                                     const exporting::Progress& progress, const CancelFlag& cancel);

}  // namespace palvoro::clipboard
