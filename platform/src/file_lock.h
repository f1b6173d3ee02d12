#pragma once
// Exclusive whole-file locks between processes (and between separately
// opened files within one process). The lock lives as long as the `FileLock`
// that holds it; it is released on destruction, and by the system when the
// process ends, so a crash never leaves a file locked.

#include <filesystem>

#include "base/src/error.h"
#include "base/src/file.h"

namespace palvoro::platform {

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens `path` for writing (created when missing, never truncated) and locks
  // the whole file exclusively, waiting while someone else holds it.
  static Result<FileLock> lock(const std::filesystem::path& path);

  // The same without waiting: when someone else holds the lock the error is
  // the "already locked" one (`is_already_locked`).
  static Result<FileLock> try_lock(const std::filesystem::path& path);

  // Releases the lock and closes the file; nothing happens when none is held.
  void unlock();
  bool locked() const { return file_.is_open(); }

 private:
  explicit FileLock(File file) : file_(std::move(file)) {}
  // Closing the file releases the lock.
  File file_;
};

// True for the error of `try_lock` that means another holder has the lock, as
// opposed to a file that could not be opened or locked at all.
bool is_already_locked(const Error& error);

}  // namespace palvoro::platform
