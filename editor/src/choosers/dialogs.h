#pragma once
// The editor's choosers, one builder for each question it asks: title,
// filters, start folder and suggested name. Each starts its chooser at once
// and returns the `PendingChooser` the caller keeps and polls.

#include <filesystem>
#include <optional>
#include <string>

#include "editor/src/choosers/pending_chooser.h"

namespace palvoro {

namespace import {
// "Import a video": one video file (mp4, mov, m4v) to make a project of.
PendingChooser choose_video(choosers::Waker waker);
}  // namespace import

namespace deck_import {
// A slide deck: a PDF, pictures or both at once, kept in the chooser's order.
PendingChooser choose_deck_files(choosers::Waker waker);
}  // namespace deck_import

namespace dialogs {

// The nearest existing folder at or above `path` (the path itself
// included); none when no ancestor exists.
std::optional<std::filesystem::path> nearest_existing_folder(const std::filesystem::path& path);

// "Add a video to this project": one video file.
PendingChooser choose_video_to_add(choosers::Waker waker);
// A folder, titled by the caller, opening at the nearest existing folder of
// `start` (the desktop's default place when none exists or none is given).
PendingChooser choose_folder(choosers::Waker waker, std::string title,
                             const std::optional<std::filesystem::path>& start);
// "Open a project or recording": a project or recording folder.
PendingChooser choose_project(choosers::Waker waker);
// "Save the project": a new name, suggested as `name` + ".palvoro", in
// `folder` (its nearest folder that exists).
PendingChooser choose_save_project(choosers::Waker waker, const std::string& name,
                                   const std::filesystem::path& folder);
// "Export captions": a SubRip file, suggested as `name` + ".srt" in
// `folder` (its nearest folder that exists).
PendingChooser choose_captions_file(choosers::Waker waker, const std::string& name,
                                    const std::filesystem::path& folder);
// One picture (a background, a slide's picture).
PendingChooser choose_picture(choosers::Waker waker);
// One logo picture.
PendingChooser choose_logo(choosers::Waker waker);
// One audio file (a song).
PendingChooser choose_audio(choosers::Waker waker);
// "Export to": a new file name for an export, starting in `suggested`'s
// folder with its name.
PendingChooser choose_export_file(choosers::Waker waker, const std::filesystem::path& suggested);

}  // namespace dialogs
}  // namespace palvoro
