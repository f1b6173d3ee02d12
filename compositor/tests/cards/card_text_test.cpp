/*
 * Checks how card text is laid out, measured, split into boxes and painted, and how callout text
 * becomes tokens and decorated runs. The fixture tests first build a font system in SetUp, and
 * each layout, measure and draw call borrows it. A layout result is inspected as numbers, then
 * handed to the draw calls, which paint it on a small canvas whose alpha is read back. The token
 * test works on strings alone and needs no fonts.
 */
#include "compositor/src/cards/card_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

const LinearColor kWhite{1, 1, 1, 1};

class CardTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the null fonts_ is
    // not dereferenced when the font file is absent.
    if (!std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Regular.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    fonts_ = card_fonts::create();
    mono_.size = 20;
    mono_.line_height = 1.5f;
    mono_.monospace = true;
  }
  // Adds up alpha over the whole canvas. Partly covered edge pixels count by their share, and a
  // sum of 0 is used below to mean that nothing was painted.
  static float ink(const CardCanvas& c) {
    float sum = 0;
    for (const CardPixel& p : c.pixels) sum += p.a;
    return sum;
  }
  std::unique_ptr<text::FontSystem> fonts_;
  CardTextStyle mono_;  // 0.6 em a character: 12 px
};

TEST_F(CardTextTest, EmptyTextTakesOneLineAndWrappingCountsLines) {
  const CardText empty = raster::layout_text(*fonts_, "", mono_, std::nullopt);
  EXPECT_EQ(empty.widest, 0.0f);
  // An empty string still takes one line of 20 x 1.5 = 30 px, while its width is 0.
  EXPECT_FLOAT_EQ(empty.height, 30.0f);

  const auto [w, h] = raster::measure_text(*fonts_, "abcd", mono_);
  EXPECT_NEAR(w, 48.0f, 0.5f);
  EXPECT_FLOAT_EQ(h, 30.0f);

  // At 12 px a character, 60 px holds five characters. "aaaa bbbb" would need 108 px, so each word
  // gets its own line: 3 x 30 = 90 px high. The widest line is 4 x 12 = 48 px, not 60, because the
  // space at the break does not count.
  const CardText wrapped = raster::layout_text(*fonts_, "aaaa bbbb cccc", mono_, 60.0f);
  EXPECT_EQ(wrapped.line_count, 3u);
  EXPECT_FLOAT_EQ(wrapped.height, 90.0f);
  EXPECT_NEAR(wrapped.widest, 48.0f, 0.5f);

  // Letter spacing widens each line by one step a glyph.
  CardTextStyle spaced = mono_;
  spaced.letter_spacing = 0.1f;
  // The spacing is in em: 0.1 x 20 = 2 px. It is added after the last glyph too, so four glyphs
  // give 48 + 8 = 56 px.
  EXPECT_NEAR(raster::measure_text(*fonts_, "abcd", spaced).first, 48.0f + 4 * 2.0f, 0.5f);

  // Absurd sizes and wrap widths lay out without failing.
  CardTextStyle absurd = mono_;
  // Each bad size is paired with a NaN wrap width, so both guards are exercised in one call. Only
  // the height is checked, and it must stay finite.
  for (float size : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
    absurd.size = size;
    const CardText t = raster::layout_text(*fonts_, "x", absurd, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isfinite(t.height)) << size;
  }
}

TEST_F(CardTextTest, WordAndGlyphBoxesSkipSpaces) {
  const CardText t = raster::layout_text(*fonts_, "ab  cde\nf", mono_, std::nullopt);
  const std::vector<CardBox> words = raster::word_boxes(t);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_NEAR(words[0].x, 0, 0.5f);
  EXPECT_NEAR(words[0].width, 24, 0.5f);
  EXPECT_NEAR(words[1].x, 48, 0.5f);
  EXPECT_NEAR(words[1].width, 36, 0.5f);
  EXPECT_EQ(words[2].line, 1u);
  EXPECT_FLOAT_EQ(words[2].y, t.layout.lines[1].top);
  EXPECT_EQ(raster::glyph_boxes(t).size(), raster::glyph_count(t));

  const CardText spaces = raster::layout_text(*fonts_, "    ", mono_, std::nullopt);
  EXPECT_TRUE(raster::word_boxes(spaces).empty());
}

TEST_F(CardTextTest, RangesAndFiltersDrawOnlyTheirGlyphs) {
  const CardText t = raster::layout_text(*fonts_, "ab cd", mono_, std::nullopt);
  CardCanvas all(100, 40), none(100, 40), first(100, 40), words(100, 40);
  raster::draw_text(*fonts_, all, t, 2, 2, kWhite);
  EXPECT_GT(ink(all), 50.0f);

  // The glyph range is half-open, so 3 to 3 is empty. The rejecting filter paints on the same
  // canvas, and one zero sum therefore covers both calls.
  raster::draw_text_range(*fonts_, none, t, {2, 2}, kWhite, 3, 3);
  raster::draw_text_filtered(*fonts_, none, t, 2, 2, kWhite, [](std::uint64_t, std::uint64_t) { return false; });
  EXPECT_EQ(ink(none), 0.0f);

  // "ab" by glyph range and by word filter paint the same pixels.
  raster::draw_text_range(*fonts_, first, t, {2, 2}, kWhite, 0, 2);
  int calls = 0;
  raster::draw_text_filtered(*fonts_, words, t, 2, 2, kWhite, [&](std::uint64_t line, std::uint64_t word) {
    ++calls;
    return line == 0 && word == 0;
  });
  EXPECT_EQ(calls, 4);  // four glyphs, the space never asks
  EXPECT_GT(ink(first), 10.0f);
  EXPECT_LT(ink(first), ink(all));
  // Equal sums could hide glyphs painted in different places, so the two canvases are compared
  // pixel by pixel.
  for (std::size_t i = 0; i < first.pixels.size(); ++i) EXPECT_FLOAT_EQ(first.pixels[i].a, words.pixels[i].a);

  // Far off the canvas or at NaN positions nothing breaks.
  CardCanvas off(10, 10);
  raster::draw_text(*fonts_, off, t, 1e20f, -1e20f, kWhite);
  EXPECT_EQ(ink(off), 0.0f);
  raster::draw_text(*fonts_, off, t, std::numeric_limits<float>::quiet_NaN(), 0, kWhite);
}

TEST_F(CardTextTest, CentredLinesAreCentredInTheWrapWidth) {
  CardTextStyle c = mono_;
  c.centred = true;
  const CardText t = raster::layout_text(*fonts_, "ab", c, 100.0f);
  const std::vector<CardBox> g = raster::glyph_boxes(t);
  ASSERT_EQ(g.size(), 2u);
  // Two glyphs are 24 px wide, which leaves (100 - 24) / 2 = 38 px before the first.
  EXPECT_NEAR(g[0].x, 38, 0.5f);
}

TEST_F(CardTextTest, IconLineHeightIsItsSize) {
  const CardText icon = raster::layout_icon(*fonts_, "A", 24, true);
  EXPECT_FLOAT_EQ(icon.height, 24.0f);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// The number in each token is its kind: 0 for plain text, 1 for emphasis, 2 for a key. Asterisks
// that mark emphasis are dropped, while the spaces around a token stay in the plain runs. After a
// modifier symbol a single letter or a key name such as Return becomes a key; an ordinary word
// stays plain.
TEST(CalloutTextTokens, EmphasisKeysAndPlainRuns) {
  using T = callouts::TextToken;
  struct Case {
    const char* text;
    std::vector<T> want;
  };
  const Case cases[] = {
      {"Press \u2318\u21e7S now", {{0, "Press "}, {2, "\u2318"}, {2, "\u21e7"}, {2, "S"}, {0, " now"}}},
      {"a *bold* and *more*", {{0, "a "}, {1, "bold"}, {0, " and "}, {1, "more"}}},
      {"a * b * c", {{0, "a * b * c"}}},  // white space after the first asterisk: plain
      {"\u2318Return to save", {{2, "\u2318"}, {2, "Return"}, {0, " to save"}}},
      {"\u2318Save", {{2, "\u2318"}, {0, "Save"}}},  // a word is not a key
      {"\u2325\u2190 back", {{2, "\u2325"}, {2, "\u2190"}, {0, " back"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(callouts::text_tokens(c.text), c.want) << c.text;
}

class RichTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Regular.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    fonts_ = card_fonts::create();
  }
  std::unique_ptr<text::FontSystem> fonts_;
};

TEST_F(RichTextTest, ChipsAndEmphasisBecomeDecoratedRuns) {
  CardRichStyle st;
  st.size = 20;
  st.upper = true;
  const CardRichText t = raster::layout_rich(*fonts_, "  Save \u2318\u21e7s then *go*  ", st, std::nullopt);
  std::vector<std::uint64_t> ids;
  for (const SpanBox& b : t.boxes) ids.push_back(b.id);
  // Boxes come in text order. The three keys have ids from 1001 up and the emphasised "go" has id
  // 1, so the id tells a chip from an emphasis.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1001, 1002, 1003, 1}));
  // Plain and emphasised text is upper-cased; keys are not.
  EXPECT_NE(t.text.layout.text.find("SAVE"), std::string::npos);
  EXPECT_NE(t.text.layout.text.find("GO"), std::string::npos);
  // Everything but the keys is upper-cased, so a small "s" can only come from the key.
  EXPECT_NE(t.text.layout.text.find("s"), std::string::npos);
  // Chips follow each other left to right on one line.
  EXPECT_LT(t.boxes[0].x, t.boxes[1].x);
  EXPECT_EQ(t.boxes[0].line, t.boxes[2].line);
  // A tiny wrap width is raised to twice the size.
  const CardRichText narrow = raster::layout_rich(*fonts_, "word word", st, 5.0f);
  EXPECT_EQ(narrow.text.wrap_width.value(), 40.0f);

  // Drawing: a limit of 0 draws nothing; everything draws chips and glyphs.
  RichColours colours;
  CardCanvas none(400, 60), all(400, 60);
  raster::draw_rich(*fonts_, none, t, 4, 10, colours, 0);
  raster::draw_rich(*fonts_, all, t, 4, 10, colours);
  float a0 = 0, a1 = 0;
  for (std::size_t k = 0; k < none.pixels.size(); ++k) a0 += none.pixels[k].a, a1 += all.pixels[k].a;
  EXPECT_EQ(a0, 0);
  EXPECT_GT(a1, 100);
  // The chip face is drawn under its key.
  const SpanBox& chip = t.boxes[0];
  // Boxes are relative to the text's origin, so the draw position 4, 10 is added. The sample lies
  // one pixel inside the chip's left edge at half its height.
  EXPECT_GT(all.at(std::uint64_t(4 + chip.x + 1), std::uint64_t(10 + chip.y + chip.height / 2)).a, 0.9f);
}

}  // namespace
}  // namespace palvoro
