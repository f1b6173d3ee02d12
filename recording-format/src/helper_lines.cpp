/*
 * Sends whole buffers to a descriptor and cuts what is read from one into lines of bounded memory.
 * next() alternates between buffered(), which takes a line from the buffer, and fill(), which
 * reads once; a caller that polls can use those two itself.
 */
#include "recording-format/src/helper_lines.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace palvoro::helper_lines {

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system(errno));
    }
    if (n == 0) return fail("the pipe took no bytes");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

// newline must be the index of a line feed in buffer_.
std::optional<LineReader::Line> LineReader::take(std::size_t newline) {
  Line line;
  line.text = buffer_.substr(0, newline);
  buffer_.erase(0, newline + 1);
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  if (skipping_) {
    // The end of a line whose start was already handed out as too long.
    skipping_ = false;
    return std::nullopt;
  }
  return line;
}

std::optional<LineReader::Line> LineReader::buffered() {
  for (;;) {
    const std::size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      if (auto line = take(newline)) return line;
      continue;
    }
    // With a limit of 4, "abcdef" goes out as "abcd" marked too long; a following "gh\n" is
    // dropped by take().
    if (buffer_.size() > max_line_) {
      // No end in sight: hand out the start once and drop the rest as it
      // comes, so the buffer stays bounded.
      const bool first = !skipping_;
      Line line{buffer_.substr(0, max_line_), true};
      buffer_.clear();
      skipping_ = true;
      if (first) return line;
      continue;
    }
    if (end_ && !buffer_.empty()) {
      Line line{std::move(buffer_), false};
      buffer_.clear();
      // The input ended inside a cut line, so this leftover is its tail.
      if (std::exchange(skipping_, false)) return std::nullopt;
      return line;
    }
    return std::nullopt;
  }
}

bool LineReader::fill() {
  if (end_) return false;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = Error::system(errno);
    if (n <= 0) {
      end_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<LineReader::Line> LineReader::next() {
  for (;;) {
    if (auto line = buffered()) return line;
    if (end_) return std::nullopt;
    // The result can be ignored: the next round returns any unterminated last piece before it
    // looks at end_.
    fill();
  }
}

}  // namespace palvoro::helper_lines
