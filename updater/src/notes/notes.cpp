/*
 * Turns release-note HTML into plain lines in one pass, without building a tree. html_to_lines
 * walks from one "<" to the next, gives the text between tags to push_text and ends a line at
 * block tags through end_line. One string, current, carries the unfinished line through these
 * calls, so white space also folds across inline tags. Broken markup isn't an error: what can't be
 * read as a tag or an entity stays as text, and an unclosed comment is dropped.
 */
#include "updater/src/notes/notes.h"

#include <cstdint>
#include <optional>

#include "base/src/unicode.h"

namespace palvoro::updater::notes {
namespace {

constexpr std::string_view kBullet = "\xE2\x80\xA2";  // U+2022

struct NamedEntity {
  std::string_view name;
  char32_t code;
};

constexpr NamedEntity kEntities[] = {
    {"lt", U'<'},         {"gt", U'>'},         {"amp", U'&'},        {"quot", U'"'},
    {"apos", U'\''},      {"nbsp", U' '},       {"lsquo", U'\u2018'}, {"rsquo", U'\u2019'},
    {"ldquo", U'\u201C'}, {"rdquo", U'\u201D'}, {"ndash", U'\u2013'}, {"mdash", U'\u2014'},
    {"hellip", U'\u2026'},
};

// Returns -1 for a character that is no digit in this base: "a" is 10 in base 16 but refused in
// base 10.
int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// Digits with an optional leading "+", as a number that fits in 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view s, int base) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Before each step v is at most 0xFFFFFFFF, so times 16 plus 15 can't wrap in 64 bits and the
  // check below sees the true value.
  std::uint64_t v = 0;
  for (char c : s) {
    const int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::optional<char32_t> decode_entity(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.front() == '#') {
    std::string_view num = name.substr(1);
    std::optional<std::uint32_t> v;
    if (!num.empty() && (num.front() == 'x' || num.front() == 'X')) {
      v = parse_u32(num.substr(1), 16);
    } else {
      v = parse_u32(num, 10);
    }
    // Surrogates and values above 0x10FFFF have no UTF-8 form, so they are refused and the entity
    // stays as typed. "#x2022" passes and gives the bullet.
    if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(*v);
  }
  // The match is exact, so "LT" isn't found.
  for (const auto& e : kEntities) {
    if (e.name == name) return e.code;
  }
  return std::nullopt;
}

void append_char(std::string& current, char32_t c) {
  if (unicode::is_white_space(c)) {
    if (!current.empty() && current.back() != ' ') current.push_back(' ');
    return;
  }
  unicode::append_utf8(current, c);
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_block_tag(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {"p",  "br", "ul", "ol", "h1", "h2",  "h3",  "h4",
                                                 "h5", "h6", "tr", "hr", "div", "pre", "blockquote"};
  for (auto b : kBlocks) {
    if (b == name) return true;
  }
  return false;
}

bool is_skipped_tag(std::string_view name) {
  return name == "head" || name == "title" || name == "style" || name == "script";
}

}  // namespace

void end_line(std::vector<std::string>& lines, std::string& current) {
  const std::string_view t = unicode::trim(current);
  // t is a view into current, so it must be copied into lines before the clear.
  if (!t.empty() && t != kBullet) lines.emplace_back(t);
  current.clear();
}

void push_text(std::string& current, std::string_view raw) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    if (raw[pos] == '&') {
      // The first ";" after the "&" must come within the next 11 bytes.
      const std::size_t semi = raw.find(';', pos + 1);
      if (semi != std::string_view::npos && semi - pos <= 11) {
        if (auto c = decode_entity(raw.substr(pos + 1, semi - pos - 1))) {
          append_char(current, *c);
          // Going on after the ";" keeps decoded text from being read again: "&amp;lt;" becomes
          // "&lt;", not "<".
          pos = semi + 1;
          continue;
        }
      }
      // Only the "&" itself is taken, so "AT&T" stays whole and a real entity a little further on
      // is still found.
      current.push_back('&');
      ++pos;
      continue;
    }
    append_char(current, unicode::next_code_point(raw, pos));
  }
}

std::vector<std::string> html_to_lines(std::string_view html) {
  std::vector<std::string> lines;
  std::string current;
  std::string skipping;  // the element whose content is dropped, if any
  std::size_t pos = 0;
  auto text = [&](std::string_view t) {
    if (skipping.empty()) push_text(current, t);
  };
  while (true) {
    const std::size_t lt = html.find('<', pos);
    if (lt == std::string_view::npos) {
      text(html.substr(pos));
      break;
    }
    text(html.substr(pos, lt - pos));
    if (html.substr(lt, 4) == "<!--") {
      const std::size_t end = html.find("-->", lt + 4);
      // The rest is dropped, but the line gathered so far is still ended after the loop.
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    const std::size_t gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) {
      text(html.substr(lt));
      break;
    }
    const std::string_view tag = html.substr(lt + 1, gt - lt - 1);
    pos = gt + 1;
    const bool closing = tag.size() > 1 && tag.front() == '/';
    std::size_t i = 0;
    while (i < tag.size() && tag[i] == '/') ++i;
    // The name stops at the first character that isn't a letter or digit: "br/" reads as "br" and
    // "P class=x" as "p".
    std::string name;
    while (i < tag.size() && is_ascii_alnum(tag[i])) name.push_back(ascii_lower(tag[i++]));

    // Only the end tag of the same element stops the skipping, so in
    // "<head><title>x</title></head>" the "</title>" changes nothing.
    if (!skipping.empty()) {
      if (closing && name == skipping) skipping.clear();
      continue;
    }
    // Start and end tags both end the line. "<p>a</p><p>b</p>" still gives just "a" and "b", since
    // end_line drops the empty line between them.
    if (is_block_tag(name)) {
      end_line(lines, current);
    } else if (name == "li") {
      end_line(lines, current);
      if (!closing) {
        current.assign(kBullet);
        current.push_back(' ');
      }
    } else if (!closing && is_skipped_tag(name)) {
      skipping = name;
    }
  }
  end_line(lines, current);
  return lines;
}

}  // namespace palvoro::updater::notes
