#include "project/src/launch/text.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/src/unicode.h"

namespace palvoro::launch {

std::string escape_markdown(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t from = pos;
    char32_t c = unicode::next_code_point(text, pos);
    switch (c) {
      case U'\t':
      case U'\n':
      case U'\r':
        out += ' ';
        continue;
      case U'#':
      case U'*':
      case U'[':
      case U'\\':
      case U']':
      case U'_':
      case U'`':
      case U'|':
      case U'~':
        out += '\\';
        out += static_cast<char>(c);
        continue;
      case U'&':
        out += "&amp;";
        continue;
      case U'<':
        out += "&lt;";
        continue;
      case U'>':
        out += "&gt;";
        continue;
      default:
        break;
    }
    if (c < 32 || (c >= 127 && c <= 159)) continue;
    if (c == unicode::kReplacement) {
      unicode::append_utf8(out, c);
    } else {
      out.append(text.substr(from, pos - from));
    }
  }
  return out;
}

namespace {

void percent(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

bool keep_in_path(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  switch (b) {
    case '-': case '.': case '_': case '~':                       // unreserved
    case '!': case '$': case '&': case '\'': case '*': case '+':  // sub-delims but ( )
    case ',': case ';': case '=':
    case '@': case '/':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string encode_link_target(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  for (char ch : path) {
    auto b = static_cast<unsigned char>(ch);
    if (keep_in_path(b)) {
      out += ch;
    } else {
      percent(out, b);
    }
  }
  return out;
}

std::string encode_link_address(std::string_view address) {
  std::string out;
  out.reserve(address.size() + 8);
  for (char ch : address) {
    switch (ch) {
      case ' ': out += "%20"; break;
      case '(': out += "%28"; break;
      case ')': out += "%29"; break;
      case '<': out += "%3C"; break;
      case '>': out += "%3E"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string chapter_stamp(double start_ms, bool hours) {
  double s = std::floor(std::max(start_ms, 0.0) / 1000.0);
  std::uint64_t secs;
  if (std::isnan(s)) {
    secs = 0;
  } else if (s >= 18446744073709551615.0) {
    secs = std::numeric_limits<std::uint64_t>::max();
  } else {
    secs = static_cast<std::uint64_t>(s);
  }
  if (hours) return fmt::format("{}:{:02}:{:02}", secs / 3600, secs / 60 % 60, secs % 60);
  return fmt::format("{:02}:{:02}", secs / 60, secs % 60);
}

std::string chapter_line(double start_ms, std::string_view title, bool hours) {
  std::string line = chapter_stamp(start_ms, hours);
  line += ' ';
  line += title;
  line += '\n';
  return line;
}

}  // namespace palvoro::launch
