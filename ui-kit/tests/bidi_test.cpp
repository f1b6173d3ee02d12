#include <gtest/gtest.h>

#include <string>

#include "ui-kit/src/host/bidi.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::ui_kit {
namespace {

// Stored order in, the order a reader sees from the left out.
TEST(Bidi, RightToLeftWordsAreShownInTheOrderTheyAreRead) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"Demo take 2", "Demo take 2"},
      {"", ""},
      // A Hebrew word in a Latin line: the word turns, the line does not.
      {"Intro \u05E9\u05DC\u05D5\u05DD take", "Intro \u05DD\u05D5\u05DC\u05E9 take"},
      // A Hebrew line (its first letter decides): the words run from the
      // right, the number reads left to right.
      {"\u05D3\u05DE\u05D5 12", "12 \u05D5\u05DE\u05D3"},
      // An emoji (two UTF-16 units to the algorithm) stays whole.
      {"\u05E9\u05DC\u05D5\u05DD \U0001F680", "\U0001F680 \u05DD\u05D5\u05DC\u05E9"},
      // Arabic too.
      {"\u0633\u0644\u0627\u0645", "\u0645\u0627\u0644\u0633"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_order(std::string_view(c.stored)), c.shown) << c.stored;
    EXPECT_EQ(has_right_to_left(std::string_view(c.stored)), std::string(c.stored) != c.shown) << c.stored;
  }
}

// A laid-out line places a Hebrew word's first letter at its right end; the
// characters keep their place in the text.
TEST(Bidi, GalleysPlaceRightToLeftWordsFromTheRight) {
  Host h;
  install(h);
  const std::string text = "Intro \u05E9\u05DC\u05D5\u05DD";
  const Galley g = layout_galley(h, TextLayout::single(text, FontChoice{FontFamily::Proportional, 13}, Color::rgb(0xFFFFFF)));
  ASSERT_EQ(g.glyphs.size(), 10u);
  float shin = 0, mem = 0, space = 0;
  for (const GalleyGlyph& gl : g.glyphs) {
    if (gl.ch == U'\u05E9') shin = gl.rect.min.x;
    if (gl.ch == U'\u05DD') mem = gl.rect.min.x;
    if (gl.ch == U' ') space = gl.rect.min.x;
    if (gl.ch == U'\u05E9') {
      EXPECT_EQ(gl.byte, 6u);
    }
  }
  EXPECT_GT(mem, space);
  EXPECT_GT(shin, mem);
  EXPECT_EQ(g.text(), text);  // read back in the text's own order
}

}  // namespace
}  // namespace palvoro::ui_kit
