#pragma once
// The writer of a session's geometry.ndjson: one line per change of the
// captured window's place or size.

#include <filesystem>
#include <optional>

#include "base/src/error.h"
#include "base/src/file.h"
#include "recording-format/src/capture_geometry.h"

// The reader's grouped records are `palvoro::GeometryLog`; the writer lives in
// the module's own namespace.
namespace palvoro::recording_format {

class GeometryLog {
 public:
  // Opens geometry.ndjson in the session folder for appending, creating it
  // when missing; lines already there stay.
  static Result<GeometryLog> open(const std::filesystem::path& session_folder);

  GeometryLog(GeometryLog&& other) noexcept = default;
  GeometryLog& operator=(GeometryLog&& other) noexcept = default;

  // Appends the geometry as one line unless it equals the last one written
  // (same session and rectangles; the time is not compared). After a failed
  // write the same geometry is tried again next time.
  Status record(const CaptureGeometry& geometry);

 private:
  GeometryLog(File file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
  File file_;
  std::filesystem::path path_;
  std::optional<CaptureGeometry> last_;
};

}  // namespace palvoro::recording_format
