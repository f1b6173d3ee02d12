#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui-kit/src/host/bidi.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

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

// A text field shows Hebrew in the order it is read, while it is typed as
// when it is only shown: its line looks the same as that text painted as a
// label at the same place (which turns right-to-left words), Latin or
// Hebrew first.
TEST(Bidi, ATextFieldShowsRightToLeftWordsAsALabelDoes) {
  for (const std::string& text : {std::string("Demo \u05E9\u05DC\u05D5\u05DD"), std::string("\u05D3\u05DE\u05D5 12")}) {
    SCOPED_TRACE(text);
    Host h;
    install(h);
    const FontChoice font{FontFamily::Proportional, 16};
    const Rect field{{10, 10}, {300, 40}};
    const auto picture = [&](bool as_field) {
      std::vector<std::uint8_t> px;
      for (int i = 0; i < 3; ++i) {  // fonts baked for the words, then drawn
        FrameInput in;
        in.screen = {320, 50};
        in.time = 1 + i;
        Ui ui = h.begin_frame(in);
        std::string edited = text;
        TextEditOptions o;
        o.font = font;
        o.color = Color::rgb(0xFFFFFF);
        if (as_field) {
          ui.text_edit(field, ui.id("name"), edited, o);
        } else {
          const float size = 16, pad = std::floor((field.height() - size) * 0.5f);
          ui.text({field.min.x, field.min.y + pad}, text, font, o.color);
        }
        h.end_frame();
        px = testing::rasterise_frame(h, 320, 50);
      }
      if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"); gallery && as_field)
        (void)testing::write_frame_png(h, 320, 50, std::string(gallery) + "/text-field-rtl-" + std::to_string(text.size()) + ".png");
      return px;
    };
    const std::vector<std::uint8_t> typed = picture(true), shown = picture(false);
    ASSERT_EQ(typed.size(), shown.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) differ += std::abs(int(typed[i]) - int(shown[i])) > 8;
    EXPECT_LT(differ, typed.size() / 500) << differ << " of " << typed.size() << " channels differ";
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

// A wrapped row keeps its paragraph's direction: in a Latin sentence, a row
// that begins with an emoji and a Hebrew name still runs from the left (the
// emoji first, the ".srt" last); in a Hebrew paragraph, a row that begins
// with a Latin word still runs from the right.
TEST(Bidi, AWrappedRowRunsInItsParagraphsDirection) {
  Host h;
  install(h);
  const FontChoice font{FontFamily::Proportional, 13};
  auto rows_of = [&](const std::string& text, float wrap) {
    const Galley g = layout_galley(h, TextLayout::single(text, font, Color::rgb(0xFFFFFF), wrap));
    std::vector<std::u32string> rows;
    for (const GalleyRow& r : g.rows) {
      std::u32string shown;
      for (std::size_t i = r.first; i < r.first + r.count; ++i)
        if (g.glyphs[i].ch != U' ') shown.push_back(g.glyphs[i].ch);
      rows.push_back(shown);
    }
    return rows;
  };
  const float words = layout_galley(h, TextLayout::single("Captions exported", font, Color::rgb(0xFFFFFF))).size.x;
  const auto latin = rows_of("Captions exported \U0001F680 \u05E9\u05DC\u05D5\u05DD.srt", words + 2);
  ASSERT_GE(latin.size(), 2u);
  EXPECT_EQ(latin.back(), U"\U0001F680\u05DD\u05D5\u05DC\u05E9.srt");

  const auto hebrew = rows_of("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD Demo \u05D3\u05DE\u05D5", words * 0.6f);
  ASSERT_GE(hebrew.size(), 2u);
  EXPECT_EQ(hebrew.back(), U"\u05D5\u05DE\u05D3Demo");
}

}  // namespace
}  // namespace palvoro::ui_kit
