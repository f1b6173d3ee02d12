#include "platform/src/file_lock.h"

#include <cerrno>

#include <fcntl.h>

namespace palvoro::platform {
namespace {

constexpr const char* kAlreadyLocked = "already locked";

// Open-file-description locks belong to the open file, not to the process:
// two opens of one file conflict even inside one process, and closing the
// file releases the lock. `command` is F_OFD_SETLKW (wait) or F_OFD_SETLK.
Result<File> open_and_lock(const std::filesystem::path& path, int command) {
  auto file = File::open(path, O_WRONLY | O_CREAT, 0600);
  if (!file) return fail(std::move(file.error()).context("opening " + path.string()));
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;  // offset 0, length 0: the whole file, however long it grows
  int rc;
  do {
    rc = ::fcntl(file->fd(), command, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (command == F_OFD_SETLK && (err == EAGAIN || err == EACCES)) {
      return fail(Error(kAlreadyLocked, ErrorKind::WouldBlock));
    }
    return fail(Error::system(err, "locking " + path.string()));
  }
  return std::move(*file);
}

}  // namespace

void FileLock::unlock() { (void)file_.close(); }

Result<FileLock> FileLock::lock(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(File file, open_and_lock(path, F_OFD_SETLKW));
  return FileLock(std::move(file));
}

Result<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(File file, open_and_lock(path, F_OFD_SETLK));
  return FileLock(std::move(file));
}

bool is_already_locked(const Error& error) {
  return error.kind() == ErrorKind::WouldBlock && error.cause() == kAlreadyLocked;
}

}  // namespace palvoro::platform
