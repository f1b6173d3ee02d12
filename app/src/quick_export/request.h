#pragma once
// What a quick export is asked to make, and what its panel says about the
// project before it starts: the request read from "export-settings.json",
// the request in words, the project's name and the recording's length.

#include <cstdint>
#include <filesystem>
#include <string>

#include "compositor/src/export/export_settings.h"

namespace palvoro::quick_export {

// "export-settings.json" in the per-user data folder.
std::filesystem::path settings_path();

// The quick-export request: the file's "quick" record when it is an MP4
// record, else its "mp4" record, always an MP4 of the whole recording in
// one codec, normalised. A file that is missing or does not read gives the
// default request. Never fails.
exporting::ExportSettings request_from_settings(const std::filesystem::path& path);

// "MP4 · 1080p · 60 fps · H.264 · Social media".
std::string request_summary(const exporting::ExportSettings& request);

// "4:05" below an hour, "1:02:03" from an hour on.
std::string length_text(std::uint64_t seconds);

// The project folder's stem ("Demo 1" of "Demo 1.palvoro"); "Recording"
// for a path without one.
std::string project_name(const std::filesystem::path& project_folder);

// The recording the project was made from: the project's own `recording`,
// else the project folder without its extension (where it was made from).
std::filesystem::path recording_folder(const std::filesystem::path& project_folder);

// Whole seconds of the recording folder's sessions together; 0 when its
// metadata cannot be read.
std::uint64_t recording_seconds(const std::filesystem::path& recording_folder);

}  // namespace palvoro::quick_export
