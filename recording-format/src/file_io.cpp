#include "recording-format/src/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/src/file.h"
#include "base/src/unicode.h"

namespace palvoro {

namespace {
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
}  // namespace

Result<std::string> read_recording_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  fsutil::ReadOptions options;
  options.max_bytes = max_bytes;
  options.follow_links = false;
  return fsutil::read_file(path, options);
}

Result<std::string> read_recording_text(const std::filesystem::path& path, std::uint64_t max_bytes) {
  PV_TRY_ASSIGN(std::string bytes, read_recording_file(path, max_bytes));
  if (!unicode::is_valid_utf8(bytes)) {
    return fail(Error(std::string(kNotUtf8), ErrorKind::InvalidData).context("reading " + path.string()));
  }
  return bytes;
}

Status for_each_line(const std::filesystem::path& path, std::uint64_t max_line,
                     FunctionRef<void(std::uint64_t)> size, FunctionRef<void(std::string_view)> line) {
  // Opened without blocking so that a FIFO is refused below instead of
  // waiting for a writer; a final link is refused, not followed.
  auto opened = File::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!opened) {
    if (opened.error().code().value() == ELOOP) return fail("is a symbolic link", ErrorKind::InvalidData);
    return fail(std::move(opened).error());
  }
  const File file = std::move(*opened);
  PV_TRY_ASSIGN(const struct stat st, file.stat());
  if (S_ISDIR(st.st_mode)) return fail(Error::system(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file", ErrorKind::InvalidData);
  size(st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);

  // One buffer, reused: the start holds the unfinished line of the last read.
  // It grows for a long line, but never past the line limit.
  constexpr std::size_t kPiece = 1 << 20;
  const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(max_line, SIZE_MAX - 1));
  std::size_t capacity =
      st.st_size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, kPiece) : 4096;
  capacity = std::min(capacity, limit + 1);
  std::unique_ptr<char[]> buf(new char[capacity]);
  std::size_t held = 0;
  bool skipping = false;  // inside a line that is too long, up to its line feed
  bool utf8 = true;
  auto hand_over = [&](std::string_view text) {
    if (!utf8) return;
    if (!unicode::is_valid_utf8(text)) {
      utf8 = false;
      return;
    }
    line(text);
  };
  for (;;) {
    if (held == capacity) {
      if (held > limit) {
        // The line is longer than any record: drop what is held and the
        // rest of it up to its line feed.
        held = 0;
        skipping = true;
      } else {
        const std::size_t grown = std::min(capacity * 2, limit + 1);
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), buf.get(), held);
        buf = std::move(bigger);
        capacity = grown;
      }
    }
    PV_TRY_ASSIGN(const std::size_t n, file.read_some(std::span(buf.get() + held, capacity - held)));
    if (n == 0) break;
    const std::size_t filled = held + n;
    std::size_t start = 0;
    for (;;) {
      const void* lf = std::memchr(buf.get() + start, '\n', filled - start);
      if (!lf) break;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - buf.get());
      if (skipping) {
        skipping = false;
      } else {
        hand_over(std::string_view(buf.get() + start, end - start));
      }
      start = end + 1;
    }
    held = filled - start;
    if (skipping) {
      held = 0;
    } else {
      std::memmove(buf.get(), buf.get() + start, held);
    }
  }
  if (held > 0 && !skipping) hand_over(std::string_view(buf.get(), held));
  if (!utf8) return fail(std::string(kNotUtf8), ErrorKind::InvalidData);
  return ok();
}

}  // namespace palvoro
