/*
 * Wraps the descriptor system calls so that their failures come back as `Result` values built from
 * errno. The `fd_io` loops do the reading and writing on a bare descriptor, and the `File` methods
 * pass their own descriptor to them. Ownership moves through `release`, which leaves -1 behind,
 * and the destructor and `close` skip a negative descriptor.
 */
#include "base/src/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace palvoro {

namespace fd_io {

Result<std::size_t> read_some(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    // EINTR means a signal came before any byte was read, so the same read can run again.
    if (errno != EINTR) return fail(Error::system(errno));
  }
}

Status write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system(errno));
    }
    // Without this, a write that keeps taking nothing would loop for ever.
    if (n == 0) return fail("failed to write whole buffer");
    // If 4 of 10 bytes went out, the next round writes 6 from the fifth byte on.
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return ok();
}

Status read_exact_at(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // Checked on each round because `offset` grows; a value past the signed `off_t` range would
    // turn negative in the cast below. An empty buffer never gets here and succeeds.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return fail(Error::system(EINVAL));
    const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system(errno));
    }
    if (n == 0) return fail("unexpected end of file", ErrorKind::UnexpectedEof);
    done += static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return ok();
}

}  // namespace fd_io

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<File> File::open(const std::filesystem::path& path, int flags, unsigned mode) {
  // AT_FDCWD resolves a relative path against the working directory, as plain open does.
  return open_at(AT_FDCWD, path.c_str(), flags, mode);
}

Result<File> File::open_at(int dir_fd, const char* name, int flags, unsigned mode) {
  for (;;) {
    const int fd = ::openat(dir_fd, name, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return File(fd);
    if (errno != EINTR) return fail(Error::system(errno));
  }
}

Result<std::size_t> File::read_some(std::span<std::uint8_t> buffer) const {
  return fd_io::read_some(fd_, buffer.data(), buffer.size());
}

Result<std::size_t> File::read_some(std::span<char> buffer) const {
  return fd_io::read_some(fd_, buffer.data(), buffer.size());
}

Result<std::size_t> File::read_full(std::span<std::uint8_t> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    PV_TRY_ASSIGN(const std::size_t n, fd_io::read_some(fd_, buffer.data() + done, buffer.size() - done));
    // The end of the file is no error here: the caller sees a count below the buffer's size.
    if (n == 0) break;
    done += n;
  }
  return done;
}

Status File::read_exact_at(std::span<std::uint8_t> buffer, std::uint64_t offset) const {
  return fd_io::read_exact_at(fd_, buffer, offset);
}

Status File::write_all(std::span<const std::uint8_t> bytes) const {
  return fd_io::write_all(fd_, bytes.data(), bytes.size());
}

Status File::write_all(std::string_view bytes) const { return fd_io::write_all(fd_, bytes.data(), bytes.size()); }

Status File::sync() const {
  for (;;) {
    if (::fsync(fd_) == 0) return ok();
    if (errno != EINTR) return fail(Error::system(errno));
  }
}

Result<struct stat> File::stat() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(Error::system(errno));
  return st;
}

Status File::seek(std::uint64_t offset) const {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return fail(Error::system(EINVAL));
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return fail(Error::system(errno));
  return ok();
}

Result<Pipe> open_pipe(int flags) {
  int ends[2];
  if (::pipe2(ends, flags | O_CLOEXEC) != 0) return fail(Error::system(errno));
  return Pipe{File(ends[0]), File(ends[1])};
}

Status File::close() {
  // Released before closing, so the destructor cannot close the same number again, which another
  // open may have been given by then.
  const int fd = release();
  // EINTR counts as success, and so does closing when nothing is open.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(Error::system(errno));
  return ok();
}

}  // namespace palvoro
