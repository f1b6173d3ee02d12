/*
 * Reads text as UTF-8 that may be ill-formed and derives code points, repaired copies, trimmed or
 * split views, changed case and graphemes from it. One decoder lies beneath the character walks:
 * validation stops at its first failure, while next_code_point turns a failure into U+FFFD and
 * goes on, so counting, trimming and splitting agree on where a character starts. Character
 * properties, case mapping and grapheme breaks come from ICU. The views returned point into the
 * caller's text, which must outlive them.
 */
#include "base/src/unicode.h"

#include <cstdint>
#include <cstring>

#include <cstdint>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace palvoro::unicode {
namespace {

// Byte ranges of well-formed UTF-8 (Unicode Table 3-7): the lead byte fixes
// the length and the range allowed for the second byte; later bytes are
// always 80..BF.
struct LeadInfo {
  int length;  // 0 for a byte that cannot start a sequence
  std::uint8_t second_lo;
  std::uint8_t second_hi;
};

// The narrowed second bytes shut out what the length alone would let through: after E0 and F0,
// values that fit a shorter form; after ED, the surrogates (ED A0 80 would be U+D800); after F4,
// values above U+10FFFF. C0 and C1 could only start overlong forms, so they have length 0.
constexpr LeadInfo lead_info(std::uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Decodes one sequence at `pos`. Returns false for an ill-formed subpart, in
// which case `pos` moves past that maximal subpart only.
bool decode_one(std::string_view s, std::size_t& pos, char32_t& out) {
  // The caller must have checked that `pos` is inside `s`.
  const auto b0 = static_cast<std::uint8_t>(s[pos]);
  const LeadInfo info = lead_info(b0);
  if (info.length == 1) {
    out = b0;
    ++pos;
    return true;
  }
  // The lead byte is consumed before anything can fail, so each call moves on by at least one byte
  // and the loops built on it end.
  ++pos;
  if (info.length == 0) return false;
  // Keeps the lead's payload bits: for length 3 the mask is 0x0F. E2 82 AC goes 0x2, 0x82, 0x20AC,
  // six bits joining at each step.
  char32_t c = b0 & (0xFF >> (info.length + 1));
  for (int i = 1; i < info.length; ++i) {
    if (pos >= s.size()) return false;
    const auto b = static_cast<std::uint8_t>(s[pos]);
    const std::uint8_t lo = i == 1 ? info.second_lo : 0x80;
    const std::uint8_t hi = i == 1 ? info.second_hi : 0xBF;
    // The byte that breaks the sequence is not consumed, so it can start the next one: E2 82 41
    // fails once, then decodes as A. `out` is left unset on failure.
    if (b < lo || b > hi) return false;
    c = (c << 6) | (b & 0x3F);
    ++pos;
  }
  out = c;
  return true;
}

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// ICU works on well-formed input; repair first so that ill-formed bytes are
// handled the same way everywhere.
std::string well_formed(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : to_utf8_lossy(text);
}

using Utf8CaseFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Each failure path gives back the repaired text with its case unchanged; the caller is not told.
std::string map_case(std::string_view text, Utf8CaseFn fn) {
  if (text.empty()) return {};
  const std::string in = well_formed(text);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: no language-specific rules (no Turkish dotless i).
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) return in;
  // Room for text that grows when mapped: 10 bytes in give 23 out. If that is too little, the
  // second attempt has the exact size.
  std::string out(in.size() + in.size() / 2 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU calls return at once when the status they are given is already a failure, so the
    // overflow must be cleared before the second attempt.
    status = U_ZERO_ERROR;
    const int32_t n = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), in.data(),
                         static_cast<int32_t>(in.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still returns the full length needed.
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    // A result that fills the buffer exactly, leaving no room for a terminator, is only a warning
    // in ICU and passes here.
    if (U_FAILURE(status)) return in;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return in;
}

struct BreakCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
struct TextCloser {
  void operator()(UText* t) const { utext_close(t); }
};

// When ICU fails, `fn` is not called at all, so `graphemes` returns an empty list, as it does for
// empty text.
template <class Fn>
void for_each_grapheme(std::string_view text, Fn&& fn) {
  if (text.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, TextCloser> ut(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  if (U_FAILURE(status)) return;
  std::unique_ptr<UBreakIterator, BreakCloser> bi(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  if (U_FAILURE(status)) return;
  ubrk_setUText(bi.get(), ut.get(), &status);
  if (U_FAILURE(status)) return;
  int32_t start = ubrk_first(bi.get());
  // Boundaries in a UTF-8 UText are byte offsets, so they cut `text` directly: e, U+0301, x has
  // boundaries 0, 3 and 4, giving pieces of three bytes and one.
  for (int32_t end = ubrk_next(bi.get()); end != UBRK_DONE; start = end, end = ubrk_next(bi.get())) {
    fn(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  char32_t c;
  while (pos < bytes.size()) {
    // Most of what we check (recording logs, JSON) is ASCII: take runs of
    // it eight bytes at a time.
    while (bytes.size() - pos >= 8) {
      std::uint64_t w;
      // Copied because the bytes may not be aligned for a 64-bit read.
      std::memcpy(&w, bytes.data() + pos, 8);
      // A set top bit in one of the eight bytes means non-ASCII; the byte order makes no
      // difference.
      if (w & 0x8080808080808080ull) break;
      pos += 8;
    }
    // The run may end exactly at the end of the text, where reading `bytes[pos]` would go too far.
    if (pos == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!decode_one(bytes, pos, c)) return false;
  }
  return true;
}

// Counts code points, an ill-formed subpart as one. The first 2 of "héllo" are three bytes, with
// `cut` true.
std::string_view first_chars(std::string_view text, std::size_t n, bool* cut) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
  if (cut) *cut = pos < text.size();
  return text.substr(0, pos);
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: one bad byte becomes the three of U+FFFD.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    char32_t c;
    if (decode_one(bytes, pos, c)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      append_utf8(out, kReplacement);
    }
  }
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  // A code point takes at least one byte, so this is enough.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next_code_point(text, pos));
  return out;
}

// `pos` must be inside `text`.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  char32_t c;
  return decode_one(text, pos, c) ? c : kReplacement;
}

std::string from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
    }
    append_utf8(out, c);  // a lone surrogate comes out as U+FFFD
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Replaced before the length is chosen, so that the output stays well-formed UTF-8.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) next_code_point(text, pos);
  return n;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// Wider than the decimal digits: Ⅷ and ½ count too.
bool is_numeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// The property covers more than letters of the uppercase category: Ⅷ and Ⓐ have it.
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decodes on a copy of the position, so the first non-white character stays in the result.
    std::size_t next = pos;
    if (!is_white_space(next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  // An ASCII byte always stands for itself, whatever comes before it: text
  // ending in a printable one has nothing to trim.
  if (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    // Tab to carriage return and the space are the only white ASCII characters. A last byte of
    // 0x80 or more may end a white one, such as U+00A0 (C2 A0), and needs the walk.
    if (last < 0x80 && last != ' ' && (last < '\t' || last > '\r')) return text;
  }
  // Walk forward, remembering where the last non-white character ended, so
  // that ill-formed bytes are grouped exactly as a forward decode groups them.
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_white_space(next_code_point(text, pos))) end = pos;
  }
  // Text that is all white leaves `end` at 0 and comes out empty.
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// A run of white space separates once, so no piece is empty; blank text gives no pieces.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  bool in_piece = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const bool white = is_white_space(next_code_point(text, pos));
    if (white && in_piece) {
      pieces.push_back(text.substr(piece_start, start - piece_start));
      in_piece = false;
    } else if (!white && !in_piece) {
      piece_start = start;
      in_piece = true;
    }
  }
  // A piece that reaches the end has no white space after it to close it.
  if (in_piece) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::string to_lower(std::string_view text) { return map_case(text, &ucasemap_utf8ToLower); }

std::string to_upper(std::string_view text) { return map_case(text, &ucasemap_utf8ToUpper); }

// Folds A to Z only; other bytes must match exactly, so É and é differ.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string_view> graphemes(std::string_view text) {
  std::vector<std::string_view> out;
  for_each_grapheme(text, [&](std::string_view g) { out.push_back(g); });
  return out;
}

}  // namespace palvoro::unicode
