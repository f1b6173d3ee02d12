#include "recording-format/src/file_io.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace palvoro {
namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF), with runs of ASCII taken eight bytes at a time: recording files
// are almost all ASCII.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int k = 2; k <= extra; ++k) {
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    }
    p += extra + 1;
  }
  return true;
}

}  // namespace

Result<std::string> read_binary_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::system(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(Error::system(err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(Error::system(EISDIR));
  }
  // Read straight into the string; the size is only a first guess, as the
  // file may still be growing.
  std::string out;
  std::size_t used = 0;
  out.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(Error::system(err));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(used);
  return out;
}

Status for_each_line(const std::filesystem::path& path, FunctionRef<void(std::uint64_t)> size,
                     FunctionRef<void(std::string_view)> line) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::system(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(Error::system(errno));
  if (S_ISDIR(st.st_mode)) return fail(Error::system(EISDIR));
  size(st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);

  // One buffer, reused: the start holds the unfinished line of the last read.
  constexpr std::size_t kPiece = 1 << 20;
  std::size_t capacity = st.st_size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, kPiece)
                                        : 4096;
  std::unique_ptr<char[]> buf(new char[capacity]);
  std::size_t held = 0;
  bool utf8 = true;
  auto hand_over = [&](std::string_view text) {
    if (!utf8) return;
    if (!valid_utf8(text)) {
      utf8 = false;
      return;
    }
    line(text);
  };
  for (;;) {
    if (held == capacity) {  // a line longer than the buffer
      std::unique_ptr<char[]> bigger(new char[capacity * 2]);
      std::memcpy(bigger.get(), buf.get(), held);
      buf = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t n = ::read(fd, buf.get() + held, capacity - held);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system(errno));
    }
    if (n == 0) break;
    const std::size_t filled = held + static_cast<std::size_t>(n);
    std::size_t start = 0;
    for (;;) {
      const void* lf = std::memchr(buf.get() + start, '\n', filled - start);
      if (!lf) break;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - buf.get());
      hand_over(std::string_view(buf.get() + start, end - start));
      start = end + 1;
    }
    held = filled - start;
    std::memmove(buf.get(), buf.get() + start, held);
  }
  if (held > 0) hand_over(std::string_view(buf.get(), held));
  if (!utf8) return fail("stream did not contain valid UTF-8", ErrorKind::InvalidData);
  return ok();
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(std::string bytes, read_binary_file(path));
  if (!valid_utf8(bytes)) return fail("stream did not contain valid UTF-8", ErrorKind::InvalidData);
  return bytes;
}

}  // namespace palvoro
