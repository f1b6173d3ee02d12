#pragma once
// Reading and writing the recorder helper program's lines over a pipe, on
// both sides: whole writes retried when interrupted, and lines read with a
// bound on their length so that a peer that never ends a line cannot make
// the reader hold an unbounded buffer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/error.h"

namespace palvoro::helper_lines {

// Writes all of `data` to the descriptor; a write interrupted by a signal is
// retried, a write of zero bytes is an error.
Status write_all(int fd, std::string_view data);

class LineReader {
 public:
  struct Line {
    std::string text;      // without "\n" or "\r\n"
    bool too_long = false;  // longer than the limit: text holds its first part
  };

  LineReader(int fd, std::size_t max_line) : fd_(fd), max_line_(max_line) {}

  // The next whole line; reads the descriptor (blocking, as it is opened)
  // until one is there. None at the end of the input or on a read error
  // (`error()` says which). The last unterminated piece counts as a line.
  std::optional<Line> next();
  // The next line already read without reading more; none when no whole
  // line is buffered.
  std::optional<Line> buffered();
  // Reads once what is there (after poll said so) and keeps it; false at the
  // end of the input or on an error.
  bool fill();
  bool at_end() const { return end_; }
  const std::optional<Error>& error() const { return error_; }

 private:
  std::optional<Line> take(std::size_t newline);
  int fd_;
  std::size_t max_line_;
  std::string buffer_;
  bool skipping_ = false;  // inside a line already cut at the limit
  bool end_ = false;
  std::optional<Error> error_;
};

}  // namespace palvoro::helper_lines
