// The text parser: syntax errors with their positions, numbers, strings,
// nesting limits and hostile input.

#include <gtest/gtest.h>

#include "base/src/json/numbers.h"
#include "base/src/json/record.h"
#include "base/testing/testing.h"

namespace palvoro::json_test {
namespace {

namespace json = palvoro::json;

// Gives "ok" for text that parses. Only the parser runs, with no record behind it, so the messages
// tested with it are about syntax alone.
std::string parse_error(std::string_view text) { return test::ok_or_error(json::parse(text)); }

TEST(JsonText, SyntaxErrorsNameThePlace) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"+1", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 2"},
      {"{}\n\n  x", "trailing characters at line 3 column 3"},
      {"1 2", "trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(JsonText, NumbersKeepTheirForm) {
  // The form decides the kind: 30 is an integer and 30.0 a float. 18446744073709551615 is the
  // largest unsigned 64-bit number and stays exact, while one more no longer fits and becomes a
  // float. -0 is read as an unsigned zero, so its sign is lost.
  auto v = json::parse(R"([30, 30.0, -5, 18446744073709551615, 18446744073709551616, -9223372036854775808, 1e-400, -0])");
  PV_ASSERT_OK(v);
  auto& a = *v;
  EXPECT_TRUE(a[0].is_number_unsigned());
  EXPECT_TRUE(a[1].is_number_float());
  EXPECT_EQ(a[2].get<std::int64_t>(), -5);
  EXPECT_EQ(a[3].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(a[4].is_number_float());  // beyond 64 bits
  EXPECT_EQ(a[5].get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(a[6].get<double>(), 0.0);  // underflow is zero, not an error
  EXPECT_TRUE(a[7].is_number_unsigned());
}

TEST(JsonText, WholeNumbersCanBeReadAsIntegers) {
  const char* text = R"([1e9, 2.5E1, -3e2, 0e0, 5.0, -0.0, 1.5e0, 1e-1, 0.5, 2e19, 1e300, -9.3e18])";
  // As written, every one of them is a float.
  auto plain = json::parse(text);
  PV_ASSERT_OK(plain);
  for (const auto& n : *plain) EXPECT_TRUE(n.is_number_float()) << n.dump();
  // A number is judged by its value here, not by how it is written: 2.5E1 is 25 and becomes an
  // integer, 1.5e0 keeps its half and does not. The limits are those of 64 bits: 2e19 is above the
  // largest unsigned value, about 1.84e19, and -9.3e18 is below the smallest signed one, about
  // -9.22e18.
  auto v = json::parse(text, json::Numbers::WholeNumbersAsIntegers);
  PV_ASSERT_OK(v);
  auto& a = *v;
  EXPECT_EQ(a[0].get<std::uint64_t>(), 1000000000u);
  EXPECT_TRUE(a[0].is_number_unsigned());
  EXPECT_EQ(a[1].get<std::uint64_t>(), 25u);
  EXPECT_EQ(a[2].get<std::int64_t>(), -300);
  // A negative number must be held as the signed kind, so it is asked that it is an integer and
  // also that it is not the unsigned kind.
  EXPECT_TRUE(a[2].is_number_integer() && !a[2].is_number_unsigned());
  EXPECT_TRUE(a[3].is_number_unsigned());
  EXPECT_TRUE(a[4].is_number_unsigned());
  EXPECT_EQ(a[4].get<std::uint64_t>(), 5u);
  EXPECT_TRUE(a[5].is_number_unsigned());
  // A fraction, a fraction left after an exponent, and values no 64-bit
  // integer holds stay floats.
  for (std::size_t i : {6u, 7u, 8u, 9u, 10u, 11u}) EXPECT_TRUE(a[i].is_number_float()) << a[i].dump();
}

TEST(JsonText, StringsDecodeEscapesAndKeepUtf8) {
  auto v = json::parse(R"(["a\"b\\c\/\n", "\u00e9\ud83d\ude00", "héllo"])");
  PV_ASSERT_OK(v);
  EXPECT_EQ((*v)[0].get<std::string>(), "a\"b\\c/\n");
  EXPECT_EQ((*v)[1].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ((*v)[2].get<std::string>(), "h\xc3\xa9llo");
}

TEST(JsonText, RepeatedKeysKeepTheLaterValueInParsedValues) {
  // Reading a record from text refuses a repeated key; a plain parse does not. The later 3
  // replaces the 1, and the object still has two keys.
  auto v = json::parse(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], 3);
  EXPECT_EQ(v->size(), 2u);
}

TEST(JsonText, NestingIsBounded) {
  // kMaxDepth itself is still accepted, and one bracket more is refused. The position in the
  // message depends on that limit, so only the 25 characters before it are compared.
  std::string ok_depth = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
  EXPECT_TRUE(json::parse(ok_depth));
  std::string deep = std::string(json::kMaxDepth + 1, '[') + std::string(json::kMaxDepth + 1, ']');
  EXPECT_EQ(parse_error(deep).substr(0, 25), "recursion limit exceeded ");
  // Far deeper input is refused without exhausting the stack.
  std::string hostile(1 << 20, '[');
  EXPECT_NE(parse_error(hostile).find("recursion limit exceeded"), std::string::npos);
}

TEST(JsonText, ErrorsDescribeValuesLikeTheirText) {
  EXPECT_EQ(json::describe_float(30.0), "30.0");
  EXPECT_EQ(json::describe_float(1.5), "1.5");
  EXPECT_EQ(json::describe_float(0.1), "0.1");
  EXPECT_EQ(json::describe_float(1e21), "1000000000000000000000.0");
  EXPECT_EQ(json::quote_debug("a\"b\n\x01"), "\"a\\\"b\\n\\u{1}\"");
}

TEST(JsonText, WritingRoundTripsEveryNumber) {
  // The hard cases for shortest digits are among these: a fraction without end in binary, a very
  // large number, and 5e-324, the smallest double above zero. They are compared for exact
  // equality, with no tolerance.
  const double samples[] = {0.1, 1.0 / 3.0, 1e300, 5e-324, -2.5, 123456789.125};
  for (double d : samples) {
    json::OValue v = d;
    auto back = json::parse(json::dump_compact(v));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get<double>(), d);
  }
  // Invalid UTF-8 in a string never stops a write.
  json::OValue bad = std::string("a\xff");
  // The byte \xff can never occur in UTF-8. It is written as the replacement character U+FFFD, the
  // three bytes ef bf bd, so the text stays valid but the byte itself is lost.
  EXPECT_EQ(json::dump_compact(bad), "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace palvoro::json_test
