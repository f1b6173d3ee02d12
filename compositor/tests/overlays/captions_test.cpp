/*
 * Checks caption timing, the choice of frame, colours and drawing against hand-built blocks. The
 * timing tests pass a list of blocks and a time to the lookups and compare the results with values
 * worked out from the word times in milliseconds. The picture tests share a fixture whose renderer
 * keeps its latest layout, so a look at r_.layout tells about the measure call just before it.
 * They need a built-in font file on disk and are skipped without it.
 */
#include "compositor/src/overlays/captions.h"

#include <cmath>

#include <gtest/gtest.h>
#include <png.h>

#include "base/testing/testing.h"
#include "compositor/src/text/font_system.h"

namespace palvoro {
namespace {

// Each pair is the start and end of a word in ms. Words without an entry in texts are named by
// index, so two pairs alone give "w0" and "w1".
CaptionBlock block(std::vector<std::pair<double, double>> times, bool narration = false,
                   std::vector<std::string> texts = {}) {
  CaptionBlock b;
  for (std::size_t i = 0; i < times.size(); ++i) {
    b.words.push_back({i < texts.size() ? texts[i] : "w" + std::to_string(i), times[i].first, times[i].second});
  }
  b.from_narration = narration;
  return b;
}

TEST(CaptionTiming, BlockAtAndItsDisplayEnd) {
  const std::vector<CaptionBlock> blocks = {block({{0, 400}, {400, 1000}}), block({{1200, 1600}}),
                                            block({{100, 300}}, true)};
  struct Case {
    int lane;
    double t;
    std::optional<std::size_t> index;
    double end;
  };
  // A block stays up 500 ms past its last word unless the next block of its lane starts sooner:
  // the first would last until 1000 + 500 = 1500 and is cut to 1200, the second runs to 1600 + 500
  // = 2100. Lane 1 is narration; its index 2 counts through the whole list, not through the lane.
  for (const Case& c : {Case{0, -1, {}, 0}, Case{0, 500, 0, 1200}, Case{0, 1199, 0, 1200}, Case{0, 1300, 1, 2100},
                        Case{0, 2101, {}, 0}, Case{1, 500, 2, 800}, Case{1, 801, {}, 0}}) {
    SCOPED_TRACE(c.t);
    const auto got = captions::block_at(blocks, c.lane, c.t);
    // Must stop the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(got.has_value(), c.index.has_value());
    if (got) {
      EXPECT_EQ(got->first, *c.index);
      EXPECT_DOUBLE_EQ(got->second, c.end);
    }
  }
}

TEST(CaptionTiming, OpacityAndWordReveal) {
  const std::vector<CaptionBlock> alone = {block({{0, 1000}})};
  EXPECT_EQ(captions::block_alpha(alone, 0, 1400, CaptionEntrance::Appear), 1.0f);
  // The fade takes 160 ms each way, so 80 ms after the start and 80 ms before the display end at
  // 1000 + 500 are both half way.
  EXPECT_NEAR(captions::block_alpha(alone, 0, 80, CaptionEntrance::Fade), 0.5f, 1e-6);
  EXPECT_NEAR(captions::block_alpha(alone, 0, 1500 - 80, CaptionEntrance::Fade), 0.5f, 1e-6);
  // A following block that takes over directly: no fade-out.
  const std::vector<CaptionBlock> chained = {block({{0, 1000}}), block({{1200, 2000}})};
  // With a fade-out, 10 ms before the end at 1200 would give about 10 / 160 = 0.06 instead.
  EXPECT_EQ(captions::block_alpha(chained, 0, 1190, CaptionEntrance::Fade), 1.0f);

  const std::vector<CueWord> words = {{"a", 0, 100}, {"b", 1000, 1100}};
  const auto r = captions::word_reveal(words, 110, CaptionEntrance::SlideIn);
  // The entrance takes 220 ms. Half way, at 110, opacity is linear at 0.5 while the rise left is
  // eased: 40 * (1 - 0.5)^3 = 5 px.
  EXPECT_NEAR(r[0].rise, 40 * 0.125, 1e-5);
  EXPECT_NEAR(r[0].opacity, 0.5, 1e-6);
  EXPECT_EQ(r[1], (WordReveal{0, 0}));
  // A word that starts right now already has one 8-bit step of opacity, which sets it apart from
  // the 0 of a word not yet begun.
  EXPECT_NEAR(captions::word_reveal(words, 0, CaptionEntrance::Fade)[0].opacity, 1.0f / 255, 1e-7);
}

TEST(CaptionTiming, FrameChoosesTheMoreRecentLaneAndWholeLineModes) {
  CaptionBlock speech = block({{0, 500}, {500, 900}});
  speech.anchor_ms = 1000;  // output time of its first word
  const std::vector<CaptionBlock> blocks = {speech, block({{1000, 1400}, {1400, 1800}}, true)};
  CaptionStyle st;
  st.reveal = CaptionReveal::WordByWord;
  // Equal elapsed times: narration wins.
  auto f = captions::frame_at(blocks, 600.0, 1600, st);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->block, 1u);
  EXPECT_EQ(f->current, 1u);
  // The speech block started more recently in output time.
  auto g = captions::frame_at(std::vector<CaptionBlock>{speech, block({{900, 1400}}, true)}, 600.0, 1600, st);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->block, 0u);
  // On a slide there is no source time: only narration shows.
  auto h = captions::frame_at(std::vector<CaptionBlock>{speech}, std::nullopt, 1600, st);
  EXPECT_FALSE(h);
  // Sound labels always show whole; fade forces the whole line.
  CaptionBlock sound = block({{0, 500}});
  sound.sound_label = true;
  auto s = captions::frame_at(std::vector<CaptionBlock>{sound}, 100.0, 0, st);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->whole_line_sound);
  EXPECT_EQ(s->growth, CaptionGrowth::EntireLine);
  st.entrance = CaptionEntrance::Fade;
  // Centered is asked for on purpose: getting EntireLine back shows that Fade overrides the style.
  st.growth = CaptionGrowth::Centered;
  auto fade = captions::frame_at(blocks, 600.0, 1600, st);
  EXPECT_EQ(fade->growth, CaptionGrowth::EntireLine);
}

TEST(CaptionPaletteTest, ThemesAndOnBoxContrast) {
  CaptionStyle st;
  st.theme = SlideTheme::Minimal;
  st.pill = true;
  // on_box is the colour drawn on top of the highlight, so the two must contrast: a dark highlight
  // gets white, and dropping the pill swaps them.
  auto p = captions::palette(st);
  EXPECT_EQ(p.highlight, Color::bytes(0x1E, 0x1E, 0x1E));
  EXPECT_EQ(p.on_box, Color::bytes(255, 255, 255));
  st.pill = false;
  p = captions::palette(st);
  EXPECT_EQ(p.highlight, Color::bytes(255, 255, 255));
  EXPECT_EQ(p.on_box, Color::bytes(0x1E, 0x1E, 0x1E));
  st.theme.reset();
  st.highlight_color = Color::rgba(1, 1, 0);  // bright: dark text on it
  EXPECT_EQ(captions::palette(st).on_box, Color::bytes(0x1E, 0x1E, 0x1E));
  st.highlight_color = Color::rgba(0, 0, 0.5f);
  EXPECT_EQ(captions::palette(st).on_box, Color::bytes(255, 255, 255));
}

// A row stride of 0 tells libpng that the rows are packed, width * 4 bytes each. The images are
// for viewing; no expectation reads them back.
void write_png(const std::string& path, const CaptionPicture& pic) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = pic.width;
  img.height = pic.height;
  img.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&img, path.c_str(), 0, pic.pixels.data(), 0, nullptr);
}

class CaptionPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the bodies can rely
    // on r_ and the Mono font being set.
    if (!std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Medium.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    r_ = captions::make_renderer();
    st_.font = CaptionFont::Mono;  // 0.6 em a character: exact sizes
  }
  CaptionRenderer r_;
  CaptionStyle st_;
};

TEST_F(CaptionPictureTest, LayoutSizesFollowTheFontAndWrapWidth) {
  const CaptionBlock b = block({{0, 100}, {100, 200}}, false, {"ab", "cd"});
  // px 40, pad 24 x 14, line 50; "ab cd" is 5 x 24 px of ink.
  EXPECT_EQ(captions::measure(r_, b, st_, 1, 1000), (std::pair<std::uint32_t, std::uint32_t>{168, 78}));
  // The same input must leave the key of the kept layout as it is.
  const std::uint64_t key = r_.key;
  captions::measure(r_, b, st_, 1, 1000);
  EXPECT_EQ(r_.key, key);
  // Too narrow for both words: two lines.
  EXPECT_EQ(captions::measure(r_, b, st_, 1, 130), (std::pair<std::uint32_t, std::uint32_t>{96, 128}));
  ASSERT_EQ(r_.layout->lines.size(), 2u);
  EXPECT_EQ(r_.layout->words[1].line, 1u);
  // Narrower than the font size: wraps at the font size, inside words.
  captions::measure(r_, b, st_, 1, 10);
  EXPECT_EQ(r_.layout->lines.size(), 4u);
  // Scale doubles everything.
  EXPECT_EQ(captions::measure(r_, b, st_, 2, 2000).first, 2u * 168);
}

TEST_F(CaptionPictureTest, PictureHasPillTextHighlightAndSlideRoom) {
  const CaptionBlock b = block({{0, 100}, {100, 200}, {200, 300}}, false, {"Hello", "caption", "world"});
  st_.font = CaptionFont::Sans;
  st_.highlight = CaptionHighlight::Box;
  st_.entrance = CaptionEntrance::SlideIn;
  CaptionFrame f;
  // One entry per word, fully opaque with no rise left; the check for a clear bottom strip depends
  // on that.
  f.reveal.assign(3, WordReveal{1, 0});
  f.current = 1;
  f.growth = CaptionGrowth::EntireLine;
  const CaptionPicture pic = captions::draw(r_, b, f, st_, 1, 1000);
  // The extra 40 px is the full slide distance at scale 1, room for words that are still rising.
  EXPECT_EQ(pic.height, pic.layout_height + 40);
  // The pill's middle-left, inside the padding: black at 0.6.
  const std::size_t mid = (std::size_t(pic.layout_height / 2) * pic.width + 5) * 4;
  EXPECT_EQ(pic.pixels[mid + 0], 0);
  // 0.6 * 255 = 153.
  EXPECT_NEAR(pic.pixels[mid + 3], 153, 1);
  // Yellow highlight box and white text somewhere.
  int yellow = 0, white = 0;
  for (std::size_t i = 0; i < pic.pixels.size(); i += 4) {
    if (pic.pixels[i] > 240 && pic.pixels[i + 1] > 200 && pic.pixels[i + 2] < 100) ++yellow;
    if (pic.pixels[i] > 240 && pic.pixels[i + 1] > 240 && pic.pixels[i + 2] > 240) ++white;
  }
  EXPECT_GT(yellow, 100);
  EXPECT_GT(white, 50);
  // Below the layout only rising words draw; fully revealed ones leave it clear.
  for (std::size_t y = pic.layout_height; y < pic.height; ++y) EXPECT_EQ(pic.pixels[(y * pic.width + 10) * 4 + 3], 0);
  write_png(::testing::TempDir() + "caption.png", pic);

  // No pill: a soft shadow below the text instead.
  st_.pill = false;
  st_.highlight = CaptionHighlight::Color;
  const CaptionPicture shadow = captions::draw(r_, b, f, st_, 1, 1000);
  int dark = 0;
  for (std::size_t i = 0; i < shadow.pixels.size(); i += 4) {
    // The alpha test keeps fully clear pixels out of the count, whatever their colour bytes hold.
    if (shadow.pixels[i] < 20 && shadow.pixels[i + 3] > 20) ++dark;
  }
  EXPECT_GT(dark, 100);
  write_png(::testing::TempDir() + "caption-shadow.png", shadow);
}

}  // namespace
}  // namespace palvoro
