#pragma once
// One open file descriptor with one owner. Every call retries the system's
// interrupted calls itself and turns short transfers into full ones, so no
// caller writes its own EINTR loop; descriptors are opened close-on-exec and
// closed exactly once. Errors are the system's, without context: callers add
// "reading " / "writing " and the path.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/src/error.h"

namespace palvoro {

class File {
 public:
  File() = default;
  // Takes ownership of an open descriptor (-1 for none).
  explicit File(int fd) noexcept : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // `::open` with O_CLOEXEC added; an interrupted open is tried again.
  static Result<File> open(const std::filesystem::path& path, int flags, unsigned mode = 0666);
  // `::openat` relative to an open folder, the same way.
  static Result<File> open_at(int dir_fd, const char* name, int flags, unsigned mode = 0666);

  bool is_open() const { return fd_ >= 0; }
  explicit operator bool() const { return is_open(); }
  int fd() const { return fd_; }
  // Gives up ownership without closing.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // One read of at most `buffer.size()` bytes: the count read, 0 at the end.
  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) const;
  Result<std::size_t> read_some(std::span<char> buffer) const;
  // Reads until the buffer is full or the file ends: the count read.
  Result<std::size_t> read_full(std::span<std::uint8_t> buffer) const;
  // Fills the buffer from `offset` without moving the file position; running
  // out of file first is an error of kind UnexpectedEof.
  Status read_exact_at(std::span<std::uint8_t> buffer, std::uint64_t offset) const;
  Status write_all(std::span<const std::uint8_t> bytes) const;
  Status write_all(std::string_view bytes) const;

  Status sync() const;
  Result<struct stat> stat() const;
  Status seek(std::uint64_t offset) const;

  // Closes now and reports the close's own error. A close is never retried:
  // the descriptor is gone even when the call reports EINTR.
  Status close();

 private:
  int fd_ = -1;
};

// Both ends of a new pipe, each with its own owner.
struct Pipe {
  File read;
  File write;
};

// `::pipe2` with O_CLOEXEC added to `flags` (O_NONBLOCK, O_DIRECT).
Result<Pipe> open_pipe(int flags = 0);

// The loops behind `File`, for descriptors someone else owns (standard
// output, a socket of a library).
namespace fd_io {
Result<std::size_t> read_some(int fd, void* data, std::size_t size);
Status write_all(int fd, const void* data, std::size_t size);
Status read_exact_at(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset);
}  // namespace fd_io

}  // namespace palvoro
