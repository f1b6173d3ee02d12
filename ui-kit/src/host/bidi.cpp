/*
 * Works out the left-to-right screen order of characters in text that mixes directions, using
 * ICU's bidirectional algorithm. The overloads taking code points return indices into the logical
 * text, one per character, and leave the text itself alone; the UTF-8 one returns a reordered
 * string. All of them first scan for a right-to-left character, so plain text never reaches ICU.
 * No state is kept between calls.
 */
#include "ui-kit/src/host/bidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>
#include <numeric>

#include "base/src/unicode.h"

namespace palvoro::ui_kit {

namespace {

bool right_to_left(char32_t c) {
  // Most text has no character of these blocks: they are looked for first.
  if (c < 0x0590) return false;
  const auto d = u_charDirection(UChar32(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

struct BidiDeleter {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

}  // namespace

bool has_right_to_left(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    if (static_cast<unsigned char>(utf8[at]) < 0xC2) {  // ASCII, or what cannot start a right-to-left character
      ++at;
      continue;
    }
    if (right_to_left(unicode::next_code_point(utf8, at))) return true;
  }
  return false;
}

bool has_right_to_left(std::span<const char32_t> line) {
  for (char32_t c : line)
    if (right_to_left(c)) return true;
  return false;
}

namespace {

// The result maps screen position to logical index: a Latin letter followed by two Hebrew ones
// gives 0, 2, 1 at level 0. Any ICU failure yields the unchanged logical order.
std::vector<std::size_t> ordered(std::span<const char32_t> line, UBiDiLevel level) {
  std::vector<std::size_t> order(line.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!has_right_to_left(line)) return order;
  // UTF-16 for ICU, each unit remembering its character.
  std::u16string units;
  std::vector<std::size_t> owner;
  units.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // U+FFFD stands in for ICU only; the index in owner still leads to the caller's original
    // value.
    const UChar32 c = line[i] <= 0x10FFFF ? UChar32(line[i]) : 0xFFFD;
    if (U_IS_BMP(c)) {
      units.push_back(char16_t(c));
      owner.push_back(i);
    } else {
      units.push_back(char16_t(U16_LEAD(c)));
      units.push_back(char16_t(U16_TRAIL(c)));
      owner.insert(owner.end(), 2, i);
    }
  }
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(int32_t(units.size()), 0, &err));
  if (U_FAILURE(err)) return order;
  // ICU keeps a pointer to units rather than a copy, so units must stay unmodified and outlive
  // bidi.
  ubidi_setPara(bidi.get(), units.data(), int32_t(units.size()), level, nullptr, &err);
  if (U_FAILURE(err)) return order;
  std::vector<int32_t> map(units.size());
  ubidi_getVisualMap(bidi.get(), map.data(), &err);
  if (U_FAILURE(err)) return order;
  order.clear();
  for (int32_t logical : map) {
    const std::size_t i = owner[std::size_t(logical)];
    // Within a right-to-left run the halves may come trail first, but they stay adjacent and share
    // an owner, so comparing with the last index is enough.
    if (order.empty() || order.back() != i) order.push_back(i);  // the two halves of a pair, once
  }
  return order;
}

}  // namespace

std::vector<std::size_t> display_order(std::span<const char32_t> line) { return ordered(line, UBIDI_DEFAULT_LTR); }

std::vector<std::size_t> display_order(std::span<const char32_t> row, bool paragraph_from_the_right) {
  return ordered(row, paragraph_from_the_right ? 1 : 0);
}

// The first strongly directional character decides; digits, spaces and punctuation are passed
// over, and a paragraph without a strong one, or an empty one, gives false.
bool runs_from_the_right(std::span<const char32_t> paragraph) {
  for (char32_t c : paragraph) {
    const auto d = u_charDirection(UChar32(c <= 0x10FFFF ? c : 0xFFFD));
    if (d == U_LEFT_TO_RIGHT) return false;
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return false;
}

std::string display_order(std::string_view utf8) {
  if (!has_right_to_left(utf8)) return std::string(utf8);
  const std::u32string line = unicode::code_points(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i : display_order(std::span<const char32_t>(line))) unicode::append_utf8(out, line[i]);
  return out;
}

}  // namespace palvoro::ui_kit
