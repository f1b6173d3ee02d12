#include "editor/src/choosers/dialogs.h"

#include <system_error>
#include <utility>

namespace palvoro {

namespace {

using choosers::ChooserKind;
using choosers::ChooserRequest;
using choosers::FileFilter;

const FileFilter kVideo{"Video", {"mp4", "mov", "m4v"}};
const FileFilter kPictures{"Image", {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "heic", "heif", "webp"}};
const FileFilter kDeck{"PDF or pictures",
                       {"pdf", "png", "jpg", "jpeg", "heic", "heif", "webp", "tif", "tiff", "gif", "bmp"}};

PendingChooser ask(choosers::Waker waker, ChooserKind kind, std::string title, std::vector<FileFilter> filters = {},
                   std::optional<std::filesystem::path> start = std::nullopt,
                   std::optional<std::string> name = std::nullopt) {
  ChooserRequest r;
  r.kind = kind;
  r.title = std::move(title);
  r.filters = std::move(filters);
  r.start_folder = std::move(start);
  r.suggested_name = std::move(name);
  return PendingChooser::start(std::move(r), std::move(waker));
}

}  // namespace

namespace import {
PendingChooser choose_video(choosers::Waker waker) {
  return ask(std::move(waker), ChooserKind::OpenFile, "Import a video", {kVideo});
}
}  // namespace import

namespace deck_import {
PendingChooser choose_deck_files(choosers::Waker waker) {
  return ask(std::move(waker), ChooserKind::OpenFiles, "Choose a deck: a PDF, or pictures", {kDeck});
}
}  // namespace deck_import

namespace dialogs {

std::optional<std::filesystem::path> nearest_existing_folder(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::path at = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  for (;;) {
    if (std::filesystem::is_directory(at, ec)) return at;
    if (!at.has_relative_path()) return std::nullopt;
    at = at.parent_path();
  }
}

PendingChooser choose_video_to_add(choosers::Waker waker) {
  return ask(std::move(waker), ChooserKind::OpenFile, "Add a video to this project", {kVideo});
}

PendingChooser choose_folder(choosers::Waker waker, std::string title,
                             const std::optional<std::filesystem::path>& start) {
  return ask(std::move(waker), ChooserKind::Folder, std::move(title), {},
             start ? nearest_existing_folder(*start) : std::nullopt);
}

PendingChooser choose_project(choosers::Waker waker) {
  return ask(std::move(waker), ChooserKind::Folder, "Open a project or recording");
}

PendingChooser choose_save_project(choosers::Waker waker, const std::string& name,
                                   const std::filesystem::path& folder) {
  return ask(std::move(waker), ChooserKind::SaveFile, "Save the project", {}, nearest_existing_folder(folder),
             name + ".palvoro");
}

PendingChooser choose_captions_file(choosers::Waker waker, const std::string& name,
                                    const std::filesystem::path& folder) {
  return ask(std::move(waker), ChooserKind::SaveFile, "Export captions", {{"SubRip subtitles", {"srt"}}},
             nearest_existing_folder(folder), name + ".srt");
}

PendingChooser choose_export_file(choosers::Waker waker, const std::filesystem::path& suggested) {
  std::optional<std::filesystem::path> folder;
  if (suggested.has_parent_path()) folder = nearest_existing_folder(suggested.parent_path());
  return ask(std::move(waker), ChooserKind::SaveFile, "Export to", {}, std::move(folder),
             suggested.filename().string());
}

PendingChooser choose_picture(choosers::Waker waker) {
  return ask(std::move(waker), ChooserKind::OpenFile, "Choose an image", {kPictures});
}

PendingChooser choose_logo(choosers::Waker waker) {
  return ask(std::move(waker), ChooserKind::OpenFile, "Choose a logo", {{"Logo", {"png", "jpg", "jpeg", "webp", "svg"}}});
}

PendingChooser choose_audio(choosers::Waker waker) {
  return ask(std::move(waker), ChooserKind::OpenFile, "Choose music",
             {{"Audio", {"mp3", "m4a", "aac", "wav", "flac", "ogg", "opus"}}});
}

}  // namespace dialogs
}  // namespace palvoro
