#pragma once
// Unicode text helpers over UTF-8 strings: validation, white space, case
// mapping, grapheme clusters and character properties.
//
// Text is UTF-8 throughout. Functions that take text treat an ill-formed
// sequence as U+FFFD, one replacement per maximal ill-formed subpart, the same
// way `to_utf8_lossy` repairs it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro::unicode {

inline constexpr char32_t kReplacement = U'\uFFFD';

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with every ill-formed subpart replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Decodes the code point at `pos` and moves `pos` past it. An ill-formed
// subpart gives U+FFFD. `pos` must be below `text.size()`.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// All code points of the text, decoded as next_code_point does.
std::u32string code_points(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value; a surrogate or a value
// above U+10FFFF is appended as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// UTF-16 code units as UTF-8: a surrogate pair is one character; a lone
// surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view text);

// The number of Unicode scalar values (characters, not bytes).
std::size_t count_scalars(std::string_view text);

// The first `n` characters (scalar values) of the text, cut on a character
// boundary; `cut`, when given, tells whether anything was left out.
std::string_view first_chars(std::string_view text, std::size_t n, bool* cut = nullptr);

// Unicode White_Space.
bool is_white_space(char32_t c);
// Unicode Alphabetic, or a number (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
// Unicode Uppercase.
bool is_uppercase(char32_t c);

// White space (Unicode White_Space) removed at one or both ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The pieces between runs of white space; never an empty piece.
std::vector<std::string_view> split_white_space(std::string_view text);

// Full, locale-independent case mapping: one character may become several
// ("ß" upper-cases to "SS"); a final sigma lower-cases to "ς".
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Equal when only the case of ASCII letters differs (header names, role names).
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Extended grapheme clusters, in order; their concatenation is the input.
std::vector<std::string_view> graphemes(std::string_view text);

}  // namespace palvoro::unicode
