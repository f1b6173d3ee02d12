/*
 * Checks the Unicode helpers against tables of input and expected output: UTF-8 validation,
 * repair, decoding and encoding, UTF-16 conversion, white space, case mapping, grapheme clusters,
 * character properties and ASCII-only comparison. Text is mostly spelled as byte escapes, so that
 * each row shows which bytes are under test. Ill-formed input runs through many of the cases: the
 * repairing, converting and case-mapping functions put U+FFFD in its place, whereas trimming and
 * cluster splitting keep the original bytes.
 */
#include "base/src/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace palvoro::unicode {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidationAndLossyRepair) {
  struct Case {
    std::string in;
    std::string lossy;  // equal to `in` when the input is valid
    const char* what;
  };
  // A run of bytes that begins a valid sequence but is cut short gives one replacement, so E2 82
  // becomes one. E0 80 can begin no valid sequence, so each of its bytes is replaced by itself.
  // Literals are split, as in "\xFF" "b", because a hex escape would otherwise take the following
  // b as another digit.
  const Case cases[] = {
      {"", "", "empty"},
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80", "two- and four-byte forms"},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "U+FFFF and U+10FFFF"},
      {"a\xFF" "b", "a" + kFffd + "b", "a byte that never starts a sequence"},
      {"\xC0\x80", kFffd + kFffd, "overlong NUL: each byte on its own"},
      {"\xE0\x80\x80", kFffd + kFffd + kFffd, "overlong three-byte form"},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd, "a surrogate"},
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, "beyond U+10FFFF"},
      {"\xE2\x82", kFffd, "a sequence cut short at the end is one replacement"},
      {"\xE2\x82" "A", kFffd + "A", "a sequence cut short keeps the next character"},
      {"\xF0\x9F\x98" "x\x80", kFffd + "x" + kFffd, "cut short, then a stray continuation byte"},
  };
  for (const auto& c : cases) {
    // A row counts as valid exactly when its repair changes nothing, so no separate flag is
    // needed.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.lossy) << c.what;
    EXPECT_EQ(to_utf8_lossy(c.in), c.lossy) << c.what;
    EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(c.in))) << c.what;
    // Counting and decoding group ill-formed bytes the way the repair does.
    EXPECT_EQ(count_scalars(c.in), count_scalars(c.lossy)) << c.what;
  }
}

TEST(Utf8, DecodeEncodeAndCount) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 😀
  std::vector<char32_t> decoded;
  // `next_code_point` moves `pos` past what it read, which is what ends the loop: steps of 1, 2, 3
  // and 4 bytes cover the 10 bytes of `text`.
  for (std::size_t pos = 0; pos < text.size();) decoded.push_back(next_code_point(text, pos));
  EXPECT_EQ(decoded, (std::vector<char32_t>{U'a', U'\u00E9', U'\u4E2D', U'\U0001F600'}));
  EXPECT_EQ(count_scalars(text), 4u);
  EXPECT_EQ(count_scalars("e\xCC\x81"), 2u);  // e + combining acute: two scalars, one grapheme

  std::string encoded;
  for (char32_t c : decoded) append_utf8(encoded, c);
  EXPECT_EQ(encoded, text);

  // A surrogate and a value past U+10FFFF have no UTF-8 form, so each is appended as U+FFFD.
  std::string bad;
  append_utf8(bad, 0xD800);
  append_utf8(bad, 0x110000);
  EXPECT_EQ(bad, kFffd + kFffd);
}

TEST(Utf16, PairsAreOneCharacterAndLoneSurrogatesAreReplaced) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"", ""},
      {u"a\u00E9\u4E2D", "a\xC3\xA9\xE4\xB8\xAD"},
      {u"\U0001F600x", "\xF0\x9F\x98\x80x"},                               // beyond the first plane
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},                                  // the last code point
      {std::u16string{char16_t(0xD83D)}, kFffd},                              // a high surrogate at the end
      {std::u16string{char16_t(0xDE00), u'a'}, kFffd + "a"},                  // a low surrogate alone
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},  // a high one, then a pair
       kFffd + "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(from_utf16(c.in), c.out) << c.out;
}

TEST(WhiteSpace, TrimAndSplitUseUnicodeWhiteSpace) {
  // U+3000 ideographic space, U+00A0 no-break space, U+2003 em space and U+0085
  // next line are white space; U+200B zero width space is not.
  const std::string ideographic = "\xE3\x80\x80";
  const std::string nbsp = "\xC2\xA0";
  const std::string em = "\xE2\x80\x83";
  const std::string nel = "\xC2\x85";
  const std::string zwsp = "\xE2\x80\x8B";

  // White space of one, two and three bytes stands at the ends, and a no-break space inside:
  // trimming must keep the inner one, while splitting must break at it.
  const std::string text = ideographic + " \thi" + nbsp + "there" + em + nel + "\n";
  EXPECT_EQ(trim(text), "hi" + nbsp + "there");
  EXPECT_EQ(trim_start(text), "hi" + nbsp + "there" + em + nel + "\n");
  EXPECT_EQ(trim_end(text), ideographic + " \thi" + nbsp + "there");
  // The pieces are views, so the text they came from has to outlive them. Leading and trailing
  // white space adds no empty pieces.
  EXPECT_EQ(split_white_space(text), (std::vector<std::string_view>{"hi", "there"}));

  EXPECT_EQ(trim(zwsp + "x" + zwsp), zwsp + "x" + zwsp);
  EXPECT_EQ(trim(" \n\t "), "");
  EXPECT_TRUE(split_white_space(nbsp + "  ").empty());
  // Two blanks in a row, ASCII or no-break, make one separator.
  EXPECT_EQ(split_white_space("a  b\xC2\xA0\xC2\xA0" "c"), (std::vector<std::string_view>{"a", "b", "c"}));
  // An ill-formed byte is a (non-white) character of its own.
  EXPECT_EQ(trim(" \xFF "), "\xFF");
  // Text ending in a plain ASCII character keeps everything before it, even
  // an unfinished sequence; control characters other than blanks are kept.
  EXPECT_EQ(trim_end(nbsp + "\xE2\x80" "x"), nbsp + "\xE2\x80" "x");
  // U+001F is a control character without the White_Space property, whereas the carriage return
  // below has it.
  EXPECT_EQ(trim_end("x\x1F"), "x\x1F");
  EXPECT_EQ(trim_end("x\r"), "x");
}

TEST(CaseMapping, FullAndLocaleIndependent) {
  struct Case {
    std::string in;
    std::string lower;
    std::string upper;
    const char* what;
  };
  const Case cases[] = {
      {"Hello", "hello", "HELLO", "ASCII"},
      {"\xC3\x80\xC3\xA9", "\xC3\xA0\xC3\xA9", "\xC3\x80\xC3\x89", "Latin-1 letters"},
      {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE", "sharp s upper-cases to two letters"},
      {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI", "the fi ligature upper-cases to two letters"},
      {"i", "i", "I", "no Turkish dotted capital I"},
      {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0", "capital I with dot lower-cases to i + combining dot"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "a word-final capital sigma becomes the final form"},
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91", "a sigma inside a word does not"},
      {"", "", "", "empty"},
      {"A\xFF", "a" + kFffd, "A" + kFffd, "ill-formed bytes become U+FFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.in), c.lower) << c.what;
    EXPECT_EQ(to_upper(c.in), c.upper) << c.what;
  }
}

TEST(Graphemes, ExtendedClusters) {
  struct Case {
    std::string in;
    std::vector<std::string_view> clusters;
    const char* what;
  };
  // Four regional indicators pair from the left, giving two flags of 8 bytes each. The family
  // emoji is three people held together by two joiners, 18 bytes in a single cluster.
  const Case cases[] = {
      {"", {}, "empty"},
      {"ab", {"a", "b"}, "plain letters"},
      {"e\xCC\x81x", {"e\xCC\x81", "x"}, "a combining mark joins its base"},
      {"\r\na", {"\r\n", "a"}, "CR LF is one cluster"},
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
       {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
       "regional indicators pair into flags"},
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
       "an emoji ZWJ sequence is one cluster"},
      {"\xE1\x84\x80\xE1\x85\xA1", {"\xE1\x84\x80\xE1\x85\xA1"}, "Hangul jamo form one syllable"},
  };
  for (const auto& c : cases) EXPECT_EQ(graphemes(c.in), c.clusters) << c.what;

  // Ill-formed input still splits into pieces that cover every byte.
  const std::string bad = "a\xFF\xE2\x82" "b\xCC\x81";
  // Joining the pieces must give back the very same bytes; a U+FFFD put in for the FF byte would
  // make the result differ.
  std::string joined;
  for (auto g : graphemes(bad)) joined += g;
  EXPECT_EQ(joined, bad);
}

TEST(Properties, AlphanumericAndUppercase) {
  struct Case {
    char32_t c;
    bool alphanumeric;
    bool uppercase;
  };
  // Alphanumeric takes in numbers that are not decimal digits, such as ½ and ². The Roman numeral
  // is a number by category yet has the Uppercase property, so both columns are true for it.
  const Case cases[] = {
      {U'a', true, false},        {U'Z', true, true},          {U'\u00C9', true, true},   // É
      {U'\u00DF', true, false},   {U'\u4E2D', true, false},    {U'\u0663', true, false},  // ß 中 Arabic-Indic 3
      {U'\u216B', true, true},    {U'\u00BD', true, false},    {U'\u00B2', true, false},  // Roman XII, ½, ²
      {U'7', true, false},        {U'-', false, false},        {U'\'', false, false},
      {U'_', false, false},       {U' ', false, false},        {U'\U0001F600', false, false},
      {U'\u2019', false, false},
  };
  for (const auto& c : cases) {
    // The cast prints the code point as a hexadecimal number in a failure message.
    EXPECT_EQ(is_alphanumeric(c.c), c.alphanumeric) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_uppercase(c.c), c.uppercase) << std::hex << static_cast<unsigned>(c.c);
  }
  EXPECT_TRUE(is_numeric(U'\u216B'));  // a letter number counts as numeric
  EXPECT_FALSE(is_alphabetic(U'7'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'\u200B'));
}

}  // namespace
}  // namespace palvoro::unicode

namespace palvoro::unicode {
namespace {
TEST(EqualIgnoringAsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(equal_ignoring_ascii_case("Content-Type", "content-type"));
  EXPECT_TRUE(equal_ignoring_ascii_case("", ""));
  // A match on the shorter text's whole length is not enough: the lengths must agree too.
  EXPECT_FALSE(equal_ignoring_ascii_case("AXButton", "axbutto"));
  EXPECT_FALSE(equal_ignoring_ascii_case("É", "é"));  // not ASCII: bytes compared as they are
  // "[" (5B) and "{" (7B) differ only in the bit 0x20, just as "A" and "a" do, so folding must
  // check for a letter before it ignores that bit.
  EXPECT_FALSE(equal_ignoring_ascii_case("a[", "A{"));
}
}  // namespace
}  // namespace palvoro::unicode
