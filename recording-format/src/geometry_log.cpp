#include "transcribe/src/lib/geometry_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/src/fsutil.h"

namespace palvoro::transcribe {

Result<GeometryLog> GeometryLog::open(const std::filesystem::path& session_folder) {
  std::filesystem::path path = session_folder / kGeometryFile;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(Error::system(errno).context("opening " + path.string()));
  return GeometryLog(fd, std::move(path));
}

GeometryLog::GeometryLog(GeometryLog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), last_(std::move(other.last_)) {}

GeometryLog& GeometryLog::operator=(GeometryLog&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    last_ = std::move(other.last_);
  }
  return *this;
}

GeometryLog::~GeometryLog() {
  if (fd_ >= 0) ::close(fd_);
}

Status GeometryLog::record(const CaptureGeometry& geometry) {
  // Records that could not be read back (non-finite or empty rectangles) are
  // not written either.
  if (!needs_geometry_line(last_, geometry)) return {};
  if (fd_ < 0) return fail("the geometry log is closed");
  if (auto st = fsutil::write_all(fd_, capture_geometry_line(geometry)); !st) {
    return fail(std::move(st.error()).context("writing " + path_.string()));
  }
  last_ = geometry;
  return {};
}

}  // namespace palvoro::transcribe
