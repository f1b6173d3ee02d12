#include "platform/src/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace palvoro::platform {
namespace {

constexpr const char* kAlreadyLocked = "already locked";

// Open-file-description locks belong to the open file, not to the process:
// two opens of one file conflict even inside one process, and closing the
// file releases the lock. `command` is F_OFD_SETLKW (wait) or F_OFD_SETLK.
Result<int> open_and_lock(const std::filesystem::path& path, int command) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(Error::system(errno, "opening " + path.string()));
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;  // offset 0, length 0: the whole file, however long it grows
  int rc;
  do {
    rc = ::fcntl(fd, command, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (command == F_OFD_SETLK && (err == EAGAIN || err == EACCES)) {
      return fail(Error(kAlreadyLocked, ErrorKind::WouldBlock));
    }
    return fail(Error::system(err, "locking " + path.string()));
  }
  return fd;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    unlock();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FileLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

Result<FileLock> FileLock::lock(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(const int fd, open_and_lock(path, F_OFD_SETLKW));
  return FileLock(fd);
}

Result<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(const int fd, open_and_lock(path, F_OFD_SETLK));
  return FileLock(fd);
}

bool is_already_locked(const Error& error) {
  return error.kind() == ErrorKind::WouldBlock && error.cause() == kAlreadyLocked;
}

}  // namespace palvoro::platform
