/*
 * Runs styled spans through text::layout_text and checks the lines, widths, source offsets and
 * glyphs that come back. Exact numbers are tested against a font system loaded with one
 * fixed-width face, while scripts that need fallback use the captions' font system. The fixture
 * sets up both before each test, and lines are compared as text rebuilt from the glyphs' source
 * offsets.
 */
#include "compositor/src/text/layout.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

using text::TextSpan;

// JetBrains Mono advances every character by 0.6 em: exact widths to test with.
class Layout : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, so no test reaches `fonts_` while it is still
  // null.
  void SetUp() override {
    if (!text::load_builtin(mono_, "JetBrainsMono-Regular")) GTEST_SKIP() << "the built-in fonts were not fetched";
    fonts_ = captions::new_font_system();
  }
  // Size 10 makes each JetBrains Mono character 6 units wide, and the line height of 12 sets the
  // distance between line tops.
  static TextSpan span(std::string t, std::string family = "JetBrains Mono", std::uint64_t meta = 0) {
    TextSpan s;
    s.text = std::move(t);
    s.attrs.family = std::move(family);
    s.attrs.size = 10;
    s.attrs.line_height = 12;
    s.attrs.metadata = meta;
    return s;
  }
  // Takes the smallest start and largest end, since glyphs of right-to-left runs are not in source
  // order. A line without glyphs leaves lo above hi and gives an empty string.
  static std::string line_text(const text::TextLayout& l, std::size_t i) {
    std::string out;
    std::size_t lo = SIZE_MAX, hi = 0;
    for (const auto& g : l.lines[i].glyphs) {
      lo = std::min(lo, g.start);
      hi = std::max(hi, g.end);
    }
    return lo < hi ? l.text.substr(lo, hi - lo) : "";
  }
  text::FontSystem mono_;
  std::unique_ptr<text::FontSystem> fonts_;
};

TEST_F(Layout, LatinWrapsBetweenWordsAndCutsOnlyTooLongWords) {
  const TextSpan spans[] = {span("aaaa "), span("bbbb "), span("cccc ")};
  struct Case {
    float wrap;
    std::vector<std::string> lines;
  };
  // At 60, "aaaa bbbb" takes 54 and a third word would not fit. At 24 a word fits exactly and its
  // space hangs past the edge. At 18 three letters fit, so each word starts a new line and is then
  // cut.
  for (const Case& c : {Case{60, {"aaaa bbbb ", "cccc "}}, Case{1000, {"aaaa bbbb cccc "}},
                        Case{24, {"aaaa ", "bbbb ", "cccc "}}, Case{18, {"aaa", "a ", "bbb", "b ", "ccc", "c "}}}) {
    SCOPED_TRACE(c.wrap);
    const auto l = text::layout_text(mono_, spans, c.wrap);
    ASSERT_EQ(l.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(line_text(l, i), c.lines[i]);
      EXPECT_LE(l.lines[i].width, c.wrap);
    }
  }
  const auto one = text::layout_text(mono_, spans, 60);
  EXPECT_FLOAT_EQ(one.lines[0].width, 54);  // nine characters; the trailing space does not count
  EXPECT_FLOAT_EQ(one.lines[1].top, 12);
  // Glyph 4 is the space, kept as a blank glyph, and glyph 5 is the first "b".
  EXPECT_EQ(one.lines[0].glyphs[5].metadata, 0u);
  EXPECT_TRUE(one.lines[0].glyphs[4].blank);
}

TEST_F(Layout, SpanMetadataAndHardBreaks) {
  const TextSpan spans[] = {span("ab ", "JetBrains Mono", 7), span("cd\nef", "JetBrains Mono", 9)};
  // Without a wrap width only the newline breaks the text. It lies inside the second span, so both
  // sides of it carry 9.
  const auto l = text::layout_text(mono_, spans, std::nullopt);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].glyphs.front().metadata, 7u);
  EXPECT_EQ(l.lines[1].glyphs.front().metadata, 9u);
  EXPECT_EQ(line_text(l, 1), "ef");
}

TEST_F(Layout, OtherScriptsShapeThroughFallbackAndRightToLeftRunsReverse) {
  // Arabic: the glyphs of the right-to-left word come out in visual order, so
  // their source offsets fall as x grows.
  const TextSpan ar[] = {span("abc \u0645\u0631\u062D\u0628\u0627", "Figtree")};
  const auto l = text::layout_text(*fonts_, ar, std::nullopt);
  ASSERT_EQ(l.lines.size(), 1u);
  std::vector<const text::LayoutGlyph*> arabic;
  for (const auto& g : l.lines[0].glyphs) {
    // "abc " fills bytes 0 to 3, so offsets from 4 on belong to the Arabic word.
    if (g.start >= 4) arabic.push_back(&g);
  }
  ASSERT_GE(arabic.size(), 2u);
  EXPECT_GT(arabic.front()->start, arabic.back()->start);
  EXPECT_LT(arabic.front()->x, arabic.back()->x);
  // Glyph 0 is the font's missing-character glyph.
  for (const auto* g : arabic) EXPECT_NE(g->glyph_id, 0u) << "no face with Arabic letters was found";

  // Cyrillic and an emoji take whichever face has them.
  const TextSpan mixed[] = {span("\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F600", "Figtree")};
  const auto m = text::layout_text(*fonts_, mixed, std::nullopt);
  ASSERT_EQ(m.lines.size(), 1u);
  for (const auto& g : m.lines[0].glyphs) {
    if (!g.blank) {
      EXPECT_NE(g.glyph_id, 0u) << "byte " << g.start;
    }
  }
  const auto& emoji = m.lines[0].glyphs.back();
  if (fonts_->face(emoji.face).family.find("Emoji") == std::string::npos) GTEST_SKIP() << "no colour emoji font installed";
  EXPECT_TRUE(fonts_->glyph(emoji.face, emoji.glyph_id, 20).color);
}

TEST_F(Layout, CjkBreaksBetweenIdeographsWithoutSpaces) {
  const TextSpan zh[] = {span("\u4ECA\u5929\u5929\u6C14\u5F88\u597D\u6211\u4EEC\u53BB\u516C\u56ED\u6563\u6B65\u5427", "Figtree")};
  const auto wide = text::layout_text(*fonts_, zh, std::nullopt);
  ASSERT_EQ(wide.lines.size(), 1u);
  const float full = wide.lines[0].width;
  ASSERT_GT(full, 0);
  // There are no spaces, so fitting a third of the full width requires breaks between ideographs,
  // and at least three lines.
  const auto l = text::layout_text(*fonts_, zh, full / 3);
  EXPECT_GE(l.lines.size(), 3u);
  // The small margin absorbs float rounding in the summed widths.
  for (const auto& line : l.lines) EXPECT_LE(line.width, full / 3 + 0.01f);
}

}  // namespace
}  // namespace palvoro
