/*
 * Appends the captured window's geometry to its session's log and remembers the last one written,
 * to tell a change from a repeat.
 */
#include "recording-format/src/geometry_log.h"

#include <fcntl.h>

#include <utility>

#include "base/src/fsutil.h"

namespace palvoro::recording_format {

Result<GeometryLog> GeometryLog::open(const std::filesystem::path& session_folder) {
  std::filesystem::path path = session_folder / kGeometryFile;
  auto file = File::open(path, O_WRONLY | O_CREAT | O_APPEND, fsutil::kPrivateFileMode);
  if (!file) return fail(std::move(file.error()).context("opening " + path.string()));
  return GeometryLog(std::move(*file), std::move(path));
}

Status GeometryLog::record(const CaptureGeometry& geometry) {
  // Records that could not be read back (non-finite or empty rectangles) are
  // not written either.
  if (!needs_geometry_line(last_, geometry)) return {};
  // Tested after the filter above, so a repeat succeeds even without an open file.
  if (!file_) return fail("the geometry log is closed");
  if (auto st = file_.write_all(capture_geometry_line(geometry)); !st) {
    return fail(std::move(st.error()).context("writing " + path_.string()));
  }
  // Set after the write succeeded; otherwise a failed geometry would pass for written.
  last_ = geometry;
  return {};
}

}  // namespace palvoro::recording_format
