/*
 * Renders a scene into a fresh file under the per-user data folder and leaves that file on the
 * clipboard. The folder is resolved and created first, then the name is built from the recording
 * folder and the current time, then the render runs, and the clipboard is touched only after the
 * render has succeeded. An error at one step ends the sequence and goes back to the caller, while
 * a cancelled render comes back as its own outcome.
 */
#include "compositor/src/export/clipboard_exports.h"
#include "base/src/fsutil.h"

#include <string>

#include <chrono>
#include <fmt/format.h>

#include "base/src/dirs.h"
#include "base/src/unicode.h"
#include "compositor/src/export/video_export.h"
#include "platform/src/clipboard/clipboard.h"

namespace palvoro::clipboard {
namespace fs = std::filesystem;

Result<fs::path> exports_folder() {
  if (!home_dir()) return fail("the home folder is not set");
  return app_data_dir() / "Clipboard Exports";
}

std::string export_file_name(const fs::path& recording_folder, std::int64_t unix_seconds,
                             exporting::ExportFormat format) {
  // A path with a trailing separator has an empty filename, so its parent supplies the stem. With
  // format Gif and 1700000000 seconds, both "takes/demo.rec" and "takes/demo.rec/" give
  // "demo-1700000000.gif".
  std::string stem = unicode::to_utf8_lossy(recording_folder.filename().empty() ? recording_folder.parent_path().stem().string()
                                                                      : recording_folder.stem().string());
  if (stem.empty()) stem = "export";
  return stem + "-" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) +
         (format == exporting::ExportFormat::Gif ? ".gif" : ".mp4");
}

Status copy_files(std::span<const fs::path> paths) {
  if (auto s = platform::clipboard::set_file_list(paths); !s) {
    return fail(fmt::format("couldn't put the file on the clipboard ({})", s.error().to_string()));
  }
  return ok();
}

Status copy_file(const fs::path& path) { return copy_files(std::span(&path, 1)); }

ClipboardOutcome export_to_clipboard(const Scene& scene, const exporting::ExportSettings& settings,
                                     const exporting::Progress& progress, const CancelFlag& cancel) {
  auto where = exports_folder();
  if (!where) return std::move(where.error());
  const fs::path folder = *where;
  if (auto made = fsutil::create_private_dirs(folder); !made) {
    return std::move(made.error()).context("creating " + folder.string());
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const fs::path path = folder / export_file_name(scene.recording_folder, seconds, settings.format);
  exporting::ExportSettings one = settings;
  // There is a single path to render to and to copy, so a request for both codecs is narrowed in a
  // local copy and the caller's settings stay as they were.
  if (one.codec == exporting::VideoCodec::Both) one.codec = exporting::VideoCodec::H264;
  exporting::ExportOutcome outcome = exporting::run_export(scene, path, one, progress, cancel);
  if (auto* e = std::get_if<Error>(&outcome)) return std::move(*e);
  if (std::holds_alternative<exporting::ExportCancelled>(outcome)) return exporting::ExportCancelled{};
  if (auto copied = copy_file(path); !copied) return std::move(copied.error());
  return path;
}

}  // namespace palvoro::clipboard
