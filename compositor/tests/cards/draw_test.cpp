/*
 * Checks the counting of numbers inside text and the rendering of whole slides into timed pieces,
 * number patches, geometry and thumbnails. Most slide tests build a SlideItem, render it through
 * one shared CardContext and read the resulting pieces by code, key, start and motion. Some of
 * them index the pieces by position, so the order in which pieces are emitted is part of what they
 * fix.
 */
#include "compositor/src/cards/draw.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

TEST(CountUpText, CountsTheFirstNumber) {
  struct Case {
    const char* text;
    double progress;
    std::optional<std::string> want;
  };
  // The first number is multiplied by the progress and written back with its own decimals and
  // thousands commas: 1,250.50 x 0.1 gives 125.05, and 3 x 0.4 = 1.2 is shown as 1. Progress is
  // held to 0 to 1, so -1 gives 0.00 and 2.0 leaves 1.5 as it is. Text without a digit gives no
  // result.
  const Case cases[] = {
      {"3×", 0.4, "1×"},
      {"1,250.50 users", 0.1, "125.05 users"},
      {"Save 1,000,000 hours", 0.25, "Save 250,000 hours"},
      {"version 2.5", 1.0, "version 2.5"},
      {"no digits", 0.5, std::nullopt},
      {"up 12.50%", -1, "up 0.00%"},
      {"1.5.", 2.0, "1.5."},  // a point not followed by a digit ends the number
  };
  for (const Case& c : cases) EXPECT_EQ(cards::count_up_text(c.text, c.progress), c.want) << c.text;
}

class SlideDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "Figtree-ExtraBold.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
  }
  // The last argument is false here, which keeps the slide's own background; a test that needs it
  // left out calls render_slide_layers directly.
  SlideLayers layers(const SlideItem& s, std::uint32_t W = 960, std::uint32_t H = 540) {
    return cards::render_slide_layers(ctx_, s, W, H, 0, nullptr, false, false);
  }
  static SlideItem title(std::string head, WordsIn words) {
    SlideItem s;
    s.template_ = SlideTemplate::Title;
    s.title = std::move(head);
    s.body = "And what comes next";
    s.words_in = words;
    return s;
  }
  // Starts are rounded to milliseconds so that sums such as 0.08 + 0.05 can be compared with ==.
  static std::vector<std::pair<int, double>> codes_and_starts(const SlideLayers& l) {
    std::vector<std::pair<int, double>> out;
    for (const CardPiece& p : l.pieces) out.push_back({p.code, std::round(p.start * 1000) / 1000});
    return out;
  }
  CardContext ctx_;
};

TEST_F(SlideDrawTest, PiecesAndStartsFollowHowWordsComeIn) {
  using V = std::vector<std::pair<int, double>>;
  // The bar comes first, with code 2, and the text pieces have code 3. Together gives one title
  // piece at 0 and the body at 0.2. By word, the four words start at 0.08 and follow 0.05 apart up
  // to 0.23, and the body comes 0.12 after the last word, at 0.35.
  EXPECT_EQ(codes_and_starts(layers(title("Ship it", WordsIn::Together))), (V{{2, 0}, {3, 0}, {3, 0.2}}));
  EXPECT_EQ(codes_and_starts(layers(title("Ship it today please", WordsIn::ByWord))),
            (V{{2, 0}, {3, 0.08}, {3, 0.13}, {3, 0.18}, {3, 0.23}, {3, 0.35}}));
  // Two lines on a narrow card, coming in line by line.
  const SlideLayers two = layers(title("Everything you need to ship a great demo today", WordsIn::ByLine), 420, 540);
  // At least the bar, two title lines and the body are expected. The assertion must come before
  // the indexing below, and the lines start 0.09 apart.
  ASSERT_GE(two.pieces.size(), 4u);
  EXPECT_NEAR(two.pieces[1].start, 0.08, 1e-9);
  EXPECT_NEAR(two.pieces[2].start, 0.17, 1e-9);
  // Each piece sits where its shapes are drawn, within the 5 % slack.
  for (const CardPiece& p : two.pieces) {
    EXPECT_EQ(p.image.pixels.size(), std::size_t(p.image.width) * p.image.height * 4);
    // The slack is 0.05 x 540 = 27 px, with one more pixel for rounding.
    EXPECT_GE(p.left, -0.05f * 540 - 1);
  }
  // A centred bar turns about its middle.
  SlideItem centred = title("Ship it", WordsIn::Together);
  centred.align = SlideAlign::Centre;
  EXPECT_EQ(layers(centred).pieces[0].anchor, 0.5f);
  EXPECT_EQ(layers(title("Ship it", WordsIn::Together)).pieces[0].anchor, 0.0f);
  // A card of no size is drawn as one pixel.
  const SlideLayers none = layers(title("x", WordsIn::Together), 0, 0);
  EXPECT_EQ(none.background.width, 1u);
}

TEST_F(SlideDrawTest, ElementsComeInByTheirRules) {
  SlideItem s = title("", WordsIn::Together);
  // A Blank slide puts no title or bar piece ahead of the elements, so pieces[0] is the first
  // element.
  s.template_ = SlideTemplate::Blank;
  SlideElement press;
  press.id = 7;
  press.kind = ElementShape{};
  press.rect = {0.1, 0.1, 0.2, 0.2};
  press.comes_in.when = ElementWhen::NextPress;
  // The copies inherit NextPress from the first element, so each must set its own rule or it would
  // wait for a press as well.
  SlideElement words = press;
  words.id = 8;
  words.comes_in.when = ElementWhen::AfterWords;
  words.comes_in.delay = 0.3;
  SlideElement thin = press;
  thin.id = 9;
  thin.rect = {0.5, 0.5, 0.2, 0.1};
  thin.comes_in.when = ElementWhen::WithSlide;
  thin.comes_in.motion = ElementMotion::Draw;
  SlideElement line;
  line.id = 10;
  line.kind = ElementLine{};
  line.rect = {0.1, 0.7, 0.5, 0.1};
  line.comes_in.motion = ElementMotion::Draw;
  s.elements = {press, words, thin, line};
  const SlideLayers l = layers(s);
  ASSERT_GE(l.pieces.size(), 3u);
  // An element that waits for a press has an infinite start until a cue gives it a time.
  EXPECT_TRUE(std::isinf(l.pieces[0].start));
  EXPECT_EQ(l.pieces[0].key, 7u);
  // The element's own delay of 0.3 is added to the 0.55 at which AfterWords begins, which gives
  // 0.85.
  EXPECT_NEAR(l.pieces[1].start, 0.3 + 0.55, 1e-9);
  // The drawn shape is cut into one-column strips up to 32.
  std::size_t strips = 0, segments = 0;
  for (const CardPiece& p : l.pieces) {
    if (p.key == 9) {
      ++strips;
      EXPECT_EQ(p.motion, std::uint8_t(ElementMotion::Draw));
    }
    if (p.key == 10) ++segments;
  }
  // Element 9 is 0.2 x 960 = 192 px wide, which is enough to reach the cap.
  EXPECT_EQ(strips, 32u);
  EXPECT_EQ(segments, 32u);
  // A cue for the press gives its time.
  s.element_cues.cues[7] = 1.5;
  // The cue is looked up by element id, and rendering again picks it up in place of the infinite
  // start.
  EXPECT_EQ(layers(s).pieces[0].start, 1.5);
}

TEST_F(SlideDrawTest, OverTheRecordingTheBackgroundIsLeftOutAndPointsAreSteps) {
  SlideItem s;
  s.template_ = SlideTemplate::Points;
  s.title = "Three things";
  s.points = {"One", "Two", "Three"};
  const SlideLayers own = cards::render_slide_layers(ctx_, s, 320, 180, 0, nullptr, false, false);
  const SlideLayers over = cards::render_slide_layers(ctx_, s, 320, 180, 0, nullptr, false, true);
  // A corner: the theme's paper, or nothing at all over the recording.
  EXPECT_EQ(own.background.pixels[3], 255);
  EXPECT_EQ(over.background.pixels[3], 0);
  // One step piece per point, numbered from 0, in both.
  for (const SlideLayers* l : {&own, &over}) {
    std::vector<std::uint64_t> steps;
    // Code 6 picks out the step pieces. Their key is the point's index, whereas an element's piece
    // carries the element's id.
    for (const CardPiece& p : l->pieces)
      if (p.code == 6) steps.push_back(p.key);
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{0, 1, 2}));
  }
}

TEST_F(SlideDrawTest, NumberGeometryAndFit) {
  SlideItem big;
  big.template_ = SlideTemplate::BigNumber;
  big.title = "3×";
  big.body = "faster";
  // The patch is optional: a BigNumber slide gives one and a Title slide gives none, so it must be
  // tested before it is read.
  const auto patch = cards::render_slide_number(ctx_, big, "2×", 960, 540, 0, false);
  ASSERT_TRUE(patch);
  EXPECT_GT(patch->width, 10);
  SlideItem plain = SlideItem{};
  plain.template_ = SlideTemplate::Title;
  EXPECT_FALSE(cards::render_slide_number(ctx_, plain, "2", 960, 540, 0, false));

  SlideItem t;
  t.template_ = SlideTemplate::Title;
  t.title = "Ship it";
  t.set_moved(SlidePart::Title, 0.1, 0);
  const SlideCardGeometry g = cards::slide_card_geometry(ctx_, t, 960, 540, 0, nullptr);
  // 9.6 is a hundredth of the 960 px width, so the expected unit is 76.8 px.
  EXPECT_NEAR(g.unit, 9.6f * 8, 1e-4);
  // The loop passes over other parts, so without this flag a missing title region would go
  // unnoticed.
  bool found = false;
  for (const PartRegion& r : g.parts) {
    if (r.part != SlidePart::Title) continue;
    found = true;
    // The title was moved by 0.1 x 960 = 96 px. The home rectangle keeps the unmoved place, and 50
    // leaves room for limits and rounding.
    EXPECT_GT(r.current.left, r.home.left + 50);
  }
  EXPECT_TRUE(found);
  ASSERT_FALSE(g.texts.empty());
  EXPECT_TRUE(cards::slide_fits(ctx_, t, 960, 540, 0, nullptr));
  const CardBitmap thumb = cards::render_slide_thumbnail(ctx_, t, 192, 108, 0, nullptr, 0, false);
  EXPECT_EQ(thumb.pixels.size(), 192u * 108 * 4);
}

}  // namespace
}  // namespace palvoro
