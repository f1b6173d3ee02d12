// Key names, modifier words and chords, with the sentences agents see.

#include <gtest/gtest.h>

#include "agent/src/wire/keyboard.h"

namespace palvoro::keyboard {
namespace {

// One row of the table. A row that expects an error has -1 as its key, not 0, because 0 is a real
// key number, the one for "a"; its modifiers are then not compared.
struct Case {
  const char* text;
  std::uint64_t modifiers;
  int key;  // -1: an error is expected
  const char* error;
};

// The rows fix how a plus sign is read. An empty part between two signs is dropped, so "cmd++s" is
// Command and S, while "cmd++" means the plus character: Shift is added and the key is 24, as for
// "shift+=". A single sign at the end, as in "cmd+", only separates and leaves no key. Order,
// letter case, repeated modifiers and spaces around a part make no difference.
TEST(KeyChords, ParseTable) {
  const Case cases[] = {
      {"cmd+s", kCommand, 1, ""},
      {" CMD + S ", kCommand, 1, ""},
      {"s+cmd", kCommand, 1, ""},
      {"cmd++s", kCommand, 1, ""},
      {"\u2318+\u21E7+4", kCommand | kShift, 21, ""},
      {"ctrl+alt+delete", kControl | kOption, 117, ""},
      {"delete", 0, 117, ""},
      {"backspace", 0, 51, ""},
      {"ctrl+alt+forward_delete", kControl | kOption, 117, ""},
      {"control+opt+shift+fn+meta+super+f1", kControl | kOption | kShift | kFn | kCommand, 122, ""},
      {"shift+shift+a", kShift, 0, ""},
      {"return", 0, 36, ""},
      {"Enter", 0, 36, ""},
      {"\u21A9", 0, 36, ""},
      {"\u23CE", 0, 36, ""},
      {"esc", 0, 53, ""},
      {"\u238B", 0, 53, ""},
      {"\u232B", 0, 51, ""},
      {"\u21E5", 0, 48, ""},
      {"shift+arrowdown", kShift, 125, ""},
      {"shift+\u2193", kShift, 125, ""},
      {"leftarrow", 0, 123, ""},
      {"+", kShift, 24, ""},
      {"plus", kShift, 24, ""},
      {"shift+=", kShift, 24, ""},
      {"cmd++", kCommand | kShift, 24, ""},
      {"cmd+plus", kCommand | kShift, 24, ""},
      {"f13", 0, 105, ""},
      {"F13", 0, 105, ""},
      {"A", 0, 0, ""},
      {"page_down", 0, 121, ""},
      {"\\", 0, 42, ""},
      {"`", 0, 50, ""},
      {"space", 0, 49, ""},
      {"", 0, -1, "an empty key"},
      {"   ", 0, -1, "an empty key"},
      {"\u2318\u21E74", 0, -1, "no key named \"\u2318\u21E74\""},
      {"cmd+NoSuchKey", 0, -1, "no key named \"NoSuchKey\""},
      {"ctrl+hyper", 0, -1, "no key named \"hyper\""},
      {"f21", 0, -1, "no key named \"f21\""},
      {"cmd+", 0, -1, "\"cmd+\" has no key, only modifiers"},
      {"cmd+shift", 0, -1, "\"cmd+shift\" has no key, only modifiers"},
      {"a+b", 0, -1, "\"a+b\" names two keys; press them one after another"},
      {"a+nosuchkey", 0, -1, "\"a+nosuchkey\" names two keys; press them one after another"},
      {"cmd+\"", 0, -1, "no key named \"\\\"\""},
      {"x+y\t+\"\\", 0, -1, "\"x+y\\t+\\\"\\\\\" names two keys; press them one after another"},
      {"ctrl+\x01", 0, -1, "no key named \"\\u{1}\""},
  };
  for (const auto& c : cases) {
    auto r = parse_chord(c.text);
    if (c.key < 0) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    } else {
      ASSERT_TRUE(r) << c.text << ": " << r.error();
      EXPECT_EQ(r->modifiers, c.modifiers) << c.text;
      EXPECT_EQ(r->key, c.key) << c.text;
    }
  }
}

// key_number looks up one bare name. "plus" fails here though parse_chord takes it, since that
// word also needs Shift, which a number alone cannot carry.
TEST(KeyChords, KeyNumbers) {
  EXPECT_EQ(key_number(" Backspace "), 51);
  EXPECT_EQ(key_number("arrowup"), 126);
  EXPECT_EQ(key_number("minus"), 27);
  EXPECT_FALSE(key_number("plus")) << "plus is the parser's, not a key name";
  EXPECT_FALSE(key_number("cmd"));
  EXPECT_FALSE(key_number("insert"));
  EXPECT_FALSE(key_number("\u2190\u2190"));
}

}  // namespace
}  // namespace palvoro::keyboard
