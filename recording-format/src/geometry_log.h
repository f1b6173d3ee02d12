#pragma once
// The writer of a session's geometry.ndjson: one line per change of the
// captured window's place or size.

#include <filesystem>
#include <optional>

#include "base/src/error.h"
#include "recording-format/src/capture_geometry.h"

namespace palvoro::transcribe {

class GeometryLog {
 public:
  // Opens geometry.ndjson in the session folder for appending, creating it
  // when missing; lines already there stay.
  static Result<GeometryLog> open(const std::filesystem::path& session_folder);

  GeometryLog(GeometryLog&& other) noexcept;
  GeometryLog& operator=(GeometryLog&& other) noexcept;
  GeometryLog(const GeometryLog&) = delete;
  GeometryLog& operator=(const GeometryLog&) = delete;
  ~GeometryLog();

  // Appends the geometry as one line unless it equals the last one written
  // (same session and rectangles; the time is not compared). After a failed
  // write the same geometry is tried again next time.
  Status record(const CaptureGeometry& geometry);

 private:
  GeometryLog(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
  std::optional<CaptureGeometry> last_;
};

}  // namespace palvoro::transcribe
