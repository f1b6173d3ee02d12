#include "app/src/capture/notes_text.h"

#include <gtest/gtest.h>

namespace palvoro::prompter {
namespace {

// Every character 10 points wide.
TextMeasure fixed() {
  return {[](char32_t) { return 10.0; },
          [](std::string_view t) {
            double n = 0;
            for (unsigned char c : t)
              if ((c & 0xC0) != 0x80) n += 10;
            return n;
          }};
}

TEST(NotesText, LineEndsAreReadAsNewlines) {
  NotesText t("one\r\ntwo\rthree\nfour");
  EXPECT_EQ(t.text(), "one\ntwo\nthree\nfour");
  t.paste("a\r\nb");
  EXPECT_EQ(t.text(), "a\nbone\ntwo\nthree\nfour");
  // Broken UTF-8 from a paste never gets in.
  NotesText u;
  u.paste(std::string("caf\xe9"));
  EXPECT_EQ(u.text(), "caf\xEF\xBF\xBD");
}

TEST(NotesText, WrapsAtSpacesAndBreaksLongWords) {
  NotesText t("the quick brown fox\nabcdefghijkl");
  t.layout(100, 20, fixed());
  std::vector<std::string> lines;
  for (const TextLine& l : t.lines()) lines.push_back(t.text().substr(l.start, l.end - l.start));
  EXPECT_EQ(lines, (std::vector<std::string>{"the quick ", "brown fox", "abcdefghij", "kl"}));
  EXPECT_EQ(t.lines()[2].top, 40);
  // Hit tests both ways.
  EXPECT_EQ(t.offset_at(24, 5), 2u);
  EXPECT_EQ(t.offset_at(26, 5), 3u);
  EXPECT_EQ(t.offset_at(500, 25), t.lines()[1].end);
  EXPECT_EQ(t.position_of(12), (std::pair<double, double>{20, 20}));
  // Scrolling stops when the last line's bottom is 16 above the visible bottom.
  EXPECT_EQ(t.max_scroll(50), 60 + 20 + 16 - 50);
  t.scroll_to(1000, 50);
  EXPECT_EQ(t.scroll(), 46);
  EXPECT_EQ(t.char_at(45), std::optional<std::size_t>(20));
  EXPECT_EQ(t.char_mid(21), 50);
}

TEST(NotesText, TypingUndoesAsOneStepAndRedoes) {
  NotesText t;
  t.layout(1000, 20, fixed());
  for (char c : std::string("hello")) t.insert(std::string(1, c));
  t.insert("\n");
  t.insert("w");
  EXPECT_EQ(t.text(), "hello\nw");
  EXPECT_TRUE(t.undo());
  EXPECT_EQ(t.text(), "hello\n");
  EXPECT_TRUE(t.undo());
  EXPECT_EQ(t.text(), "hello");
  EXPECT_TRUE(t.undo());
  EXPECT_EQ(t.text(), "");
  EXPECT_FALSE(t.undo());
  EXPECT_TRUE(t.redo());
  EXPECT_EQ(t.text(), "hello");
  // A new edit drops the redo history.
  t.insert("!");
  EXPECT_FALSE(t.redo());
}

TEST(NotesText, SelectionMovesAndWordKeys) {
  NotesText t("alpha beta gamma");
  t.layout(1000, 20, fixed());
  t.key(EditKey::end, false, false);
  t.key(EditKey::left, true, true);
  EXPECT_EQ(t.selected_text(), "gamma");
  t.key(EditKey::backspace, false, false);
  EXPECT_EQ(t.text(), "alpha beta ");
  t.key(EditKey::backspace, true, false);
  EXPECT_EQ(t.text(), "alpha ");
  t.select_word_at(2);
  EXPECT_EQ(t.selected_text(), "alpha");
  EXPECT_EQ(t.cut(), "alpha");
  EXPECT_EQ(t.text(), " ");
  // Multi-byte characters move and delete whole.
  NotesText u("h\xC3\xA9\xF0\x9F\x98\x80!");
  u.layout(1000, 20, fixed());
  u.key(EditKey::end, false, false);
  u.key(EditKey::left, false, false);
  u.key(EditKey::backspace, false, false);
  EXPECT_EQ(u.text(), "h\xC3\xA9!");
}

TEST(NotesText, SpokenCountsAreUtf16AndSurviveLayoutChanges) {
  NotesText t("\xF0\x9F\x98\x80 hi there");  // an emoji is two UTF-16 units
  t.layout(1000, 20, fixed());
  EXPECT_EQ(t.utf16_of_byte(4), 2u);
  EXPECT_EQ(t.byte_of_utf16(3), 5u);
  t.dim_before(5);
  EXPECT_EQ(t.dimmed_bytes(), 7u);
  t.dim_before(1000);  // beyond the text: all of it
  EXPECT_EQ(t.dimmed_bytes(), t.text().size());
  // The selection stays when the size changes.
  t.select(5, 7);
  t.layout(40, 30, fixed());
  EXPECT_EQ(t.selected_text(), "hi");
}

}  // namespace
}  // namespace palvoro::prompter
