/*
 * Checks slide palettes, painted backgrounds and card layouts by their numbers, then draws a few
 * whole slides and samples their pixels. Tests on SlideLayoutTest call its layout() helper, which
 * hands template_layout() the test's own context, and then read the returned items by index, role
 * and shape. That makes item order part of what is checked: an item added in front shifts the
 * indexes. Expected positions are worked out in the layout unit u, which is 19.2 on a 1920 by 1080
 * card and 12.8 at 1280 by 720. Pixel checks go through bytes_at(), so they compare encoded 8-bit
 * values instead of the canvas's linear ones.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <limits>

#include "compositor/src/cards/slide_layout.h"
#include "compositor/src/cards/slide_palette.h"
#include "compositor/src/text/font_system.h"

namespace palvoro {
namespace {

// Slides drawn by the tests are written as PNG files into PALVORO_GOLDEN_DIR
// when it is set, to be looked at.
void write_golden(const std::string& name, const CardCanvas& c) {
  const char* dir = std::getenv("PALVORO_GOLDEN_DIR");
  if (!dir) return;
  const std::vector<std::uint8_t> bytes = raster::encode_rgba8(c);
  // libpng's simplified API needs the struct zeroed, so that its opaque pointer is null, and the
  // version set before the write. The first zero passed to the write asks for no conversion to 8
  // bits, and the second lets libpng work out the row stride from the width, which suits rows
  // packed without padding.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = std::uint32_t(c.width);
  img.height = std::uint32_t(c.height);
  img.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&img, (std::string(dir) + "/" + name).c_str(), 0, bytes.data(), 0, nullptr);
}

// Copies the pixel into a 1 by 1 canvas and encodes that, so a test sees the same bytes
// write_golden() would put in the file without encoding the whole card for each sample.
std::array<int, 4> bytes_at(const CardCanvas& c, std::uint64_t x, std::uint64_t y) {
  CardCanvas one(1, 1);
  one.pixels[0] = c.at(x, y);
  const std::vector<std::uint8_t> b = raster::encode_rgba8(one);
  return {b[0], b[1], b[2], b[3]};
}

TEST(SlidePalette, ThemeTableAndUnsetTheme) {
  // An unset theme takes the second argument, here 4. The calls below pass a theme of their own
  // with 0 as the second argument, and the theme wins.
  const SlidePalette mid = SlidePalette::for_theme(cards::kThemeUnset, 4);
  EXPECT_EQ(mid.theme, 4);
  EXPECT_EQ(mid.top, 0x1b2a44u);
  EXPECT_EQ(mid.accent, 0x8cc2ffu);
  EXPECT_EQ(mid.glow_on, 1u);
  const SlidePalette bold = SlidePalette::for_theme(5, 0);
  EXPECT_EQ(bold.theme, 5);
  EXPECT_EQ(bold.glow_on, 0u);
  EXPECT_EQ(bold.muted, 0xb5b0a8u);
  // The linear ink is the 8-bit colour divided by 255 and then put through to_linear(), with full
  // alpha. Comparing it with the plain fraction 0xf7 / 255 would fail.
  EXPECT_FLOAT_EQ(bold.ink_lin.r, raster::to_linear(0xf7 / 255.0f));
  EXPECT_FLOAT_EQ(bold.ink_lin.a, 1.0f);
  EXPECT_EQ(SlidePalette::for_theme(2, 0).on_accent, 0xf7f5f2u);
}

TEST(SlideBackground, MinimalIsFlatWhiteAndBoldHasItsDiscOnTextTemplatesOnly) {
  CardCanvas minimal(64, 36);
  cards::paint_slide_background(minimal, SlidePalette::for_theme(3, 0), 0, 64, 36);
  // The four corners, with 35 and 63 being the last row and column. A gradient or a glow would
  // show up as a difference in at least one of them.
  for (std::uint64_t y : {0u, 35u}) {
    for (std::uint64_t x : {0u, 63u}) EXPECT_EQ(bytes_at(minimal, x, y), (std::array<int, 4>{255, 255, 255, 255}));
  }

  const SlidePalette bold = SlidePalette::for_theme(5, 0);
  for (std::uint8_t tpl = 0; tpl <= 8; ++tpl) {
    CardCanvas c(192, 108);
    cards::paint_slide_background(c, bold, tpl, 192, 108);
    // Templates 3, 4, 6 and 7 leave the disc out; the other five of the nine draw it.
    const bool disc = !(tpl == 3 || tpl == 4 || tpl == 6 || tpl == 7);
    // The disc is centred at (0.93 W, 0.98 H) with radius 0.36 H.
    const std::array<int, 4> near_centre = bytes_at(c, 178, 100);
    // On this card the disc's centre is (178.56, 105.84) and its radius 38.88, so the sampled
    // pixel lies about 6 pixels from the centre, well inside. Red tells the two cases apart: 255
    // in the disc, 0x1e on the plain ground. The pixel at (5, 5) is far outside the disc for every
    // template.
    EXPECT_EQ(near_centre[0] == 255, disc) << int(tpl);
    EXPECT_EQ(bytes_at(c, 5, 5), (std::array<int, 4>{0x1e, 0x1e, 0x1e, 255})) << int(tpl);
  }
}

TEST(SlideBackground, PaperGlowBrightensTheTopRightCorner) {
  CardCanvas c(192, 108);
  const SlidePalette paper = SlidePalette::for_theme(0, 0);
  cards::paint_slide_background(c, paper, 0, 192, 108);
  // The glow (centre (195.8, -10.8), radius 113.4) warms the top right and
  // leaves the bottom left at the plain gradient.
  EXPECT_GT(c.at(191, 0).g - c.at(191, 0).b, c.at(0, 107).g - c.at(0, 107).b + 0.02f);
  // The bottom left pixel is about 228 pixels from the glow's centre, twice its radius, so it must
  // keep the gradient's end colour. The tolerance covers the last row not lying exactly at the end
  // of the gradient.
  const LinearColor bottom = raster::rgb_linear(paper.bottom);
  EXPECT_NEAR(c.at(0, 107).r, bottom.r, 0.01f);
}

class SlideLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test body from running. Text sizes and the positions that follow
    // from them depend on these fonts, so the numbers below mean nothing without them.
    if (!std::filesystem::exists(text::builtin_font_dir() / "Figtree-ExtraBold.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
  }
  // The last argument passed on tells the template that the card is narrow: 1.1 times the height
  // exceeds the width. 1920 by 1080 gives 1188 and is wide; 600 by 1000 gives 1100 and is narrow.
  CardLayout layout(const SlideItem& s, float W, float H, bool placeholders, std::uint8_t theme = 0,
                    const SharedPicture& pic = nullptr) {
    return cards::template_layout(ctx_, s, W, H, cards::layout_unit(W, H), SlidePalette::for_theme(theme, 0), pic,
                                  placeholders, std::nullopt, 1.1f * H > W);
  }
  // Lists the roles of the top-level items only. Items held in groups, such as the rows of real
  // points, do not appear here.
  static std::vector<CardRole> roles(const CardLayout& l) {
    std::vector<CardRole> r;
    for (const CardItem& it : l.items) r.push_back(it.role);
    return r;
  }
  // Shared by every layout within one test, which is what lets a later layout reuse a remembered
  // scale. GoogleTest builds a new fixture for each test, so nothing carries over from one test to
  // the next.
  CardContext ctx_;
};

TEST_F(SlideLayoutTest, TitlePlaceholdersAreDimmedAndAnEmptyTitleLeavesTheBar) {
  SlideItem s;
  s.template_ = SlideTemplate::Title;
  const CardLayout with = layout(s, 1920, 1080, true);
  ASSERT_EQ(roles(with), (std::vector<CardRole>{CardRole::Bar, CardRole::Headline, CardRole::Body}));
  const auto& head = std::get<card_shape::Text>(with.items[1].shape);
  EXPECT_FLOAT_EQ(head.colour.a, 0.42f);
  EXPECT_EQ(head.part, 0);
  EXPECT_FLOAT_EQ(std::get<card_shape::Text>(with.items[2].shape).colour.a, 0.42f);
  EXPECT_TRUE(with.fits);

  const CardLayout without = layout(s, 1920, 1080, false);
  ASSERT_EQ(roles(without), std::vector<CardRole>{CardRole::Bar});
  const float u = 19.2f, bar_h = 0.62f * u;
  // With no text the block is the bar plus a gap of 3.2u, and 46 % of the height left over goes
  // above it: (1080 - 61.44 - 11.904) * 0.46 is about 463.06.
  EXPECT_NEAR(std::get<card_shape::AccentBox>(without.items[0].shape).y, (1080 - 3.2f * u - bar_h) * 0.46f, 1e-3);
  EXPECT_FLOAT_EQ(std::get<card_shape::AccentBox>(without.items[0].shape).x, 8 * u);
}

TEST_F(SlideLayoutTest, LongTitleShrinksAndTheScaleIsRemembered) {
  SlideItem s;
  s.template_ = SlideTemplate::Title;
  // Thirty repeats make 750 characters, far too many for the full headline size. The size must
  // fall below half of 8.6u, which is 55.04 pixels here.
  for (int i = 0; i < 30; ++i) s.title += "Shrinking headline words ";
  const CardLayout first = layout(s, 1280, 720, false);
  const auto& head = std::get<card_shape::Text>(first.items[1].shape);
  const float u = 12.8f;
  EXPECT_LT(head.text->style.size, 8.6f * u * 0.5f);
  // A second layout starts at the remembered scale and gives the same size.
  const CardLayout second = layout(s, 1280, 720, false);
  EXPECT_FLOAT_EQ(std::get<card_shape::Text>(second.items[1].shape).text->style.size, head.text->style.size);
}

TEST_F(SlideLayoutTest, PointRowsAreGroupsAndPlaceholderRowsAreStatic) {
  SlideItem s;
  s.template_ = SlideTemplate::Points;
  const CardLayout empty = layout(s, 1920, 1080, true);
  EXPECT_TRUE(empty.groups.empty());
  int statics = 0;
  for (const CardItem& it : empty.items) statics += it.role == CardRole::Static;
  // Placeholder rows are plain items and not groups; nine of them is what three rows of three
  // items come to, the size a real row's group has below.
  EXPECT_EQ(statics, 9);

  s.title = "Agenda";
  s.points = {"First", "  ", "Third"};
  const CardLayout real = layout(s, 1920, 1080, false);
  ASSERT_EQ(real.groups.size(), 2u);  // the blank point is dropped
  for (const auto& g : real.groups) {
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(std::get<card_shape::Text>(g[2]).part, 2);
  }
  // Row numbers are given after blank points are dropped, so "Third" is row 1 although it stands
  // at index 2 in the list.
  EXPECT_EQ(std::get<card_shape::Text>(real.groups[1][2]).row, 1u);
  EXPECT_GT(std::get<card_shape::Text>(real.groups[1][2]).y, std::get<card_shape::Text>(real.groups[0][2]).y);
}

TEST_F(SlideLayoutTest, BigNumberInStageIsAccentEvenAsPlaceholder) {
  SlideItem s;
  s.template_ = SlideTemplate::BigNumber;
  const CardLayout l = layout(s, 1920, 1080, true, 1);
  ASSERT_EQ(l.items[0].role, CardRole::Number);
  const auto& num = std::get<card_shape::Text>(l.items[0].shape);
  // Title placeholders are dimmed to 0.42 alpha, while the placeholder number keeps full alpha and
  // the accent colour of theme 1.
  EXPECT_FLOAT_EQ(num.colour.a, 1.0f);
  EXPECT_FLOAT_EQ(num.colour.g, raster::rgb_linear(0xff8a5c).g);
}

TEST_F(SlideLayoutTest, PictureTemplates) {
  SlideItem s;
  s.template_ = SlideTemplate::Image;
  const float u = 19.2f;
  const CardLayout bare = layout(s, 1920, 1080, false);
  ASSERT_EQ(bare.items.size(), 1u);
  const auto& box = std::get<card_shape::Box>(bare.items[0].shape);
  // Without a picture or a caption one box stands in for the picture, with 5u (96 pixels) kept
  // free above and below: 1080 - 192 = 888 pixels of height.
  EXPECT_FLOAT_EQ(box.y, 5 * u);
  EXPECT_FLOAT_EQ(box.height, 1080 - 10 * u);
  EXPECT_TRUE(bare.fits);

  // A very long caption never takes more than 40 % of the room.
  for (int i = 0; i < 60; ++i) s.body += "caption words ";
  const auto pic = std::make_shared<const RgbaPicture>(RgbaPicture{4, 3, std::vector<std::uint8_t>(48, 200)});
  const CardLayout cap = layout(s, 1920, 1080, false, 0, pic);
  const auto& slot = std::get<card_shape::PictureSlot>(cap.items[1].shape);
  // The room is 888 pixels high and the 840-character caption may take at most 355.2 of them, so
  // the slot keeps at least 532.8. The small allowance is for float rounding.
  EXPECT_GE(slot.height, 1080 - 10 * u - 0.4f * (1080 - 10 * u) - 1e-3f);

  // A page whose picture is 1 % off the card's shape still fills it.
  SlideItem page;
  page.template_ = SlideTemplate::Page;
  page.fit = PictureFit::Fit;
  const auto near = std::make_shared<const RgbaPicture>(RgbaPicture{1616, 900, {}});
  const auto& full = std::get<card_shape::PictureSlot>(layout(page, 1600, 900, false, 0, near).items[0].shape);
  EXPECT_FLOAT_EQ(full.width, 1600);
  const auto tall = std::make_shared<const RgbaPicture>(RgbaPicture{900, 900, {}});
  const auto& fitted = std::get<card_shape::PictureSlot>(layout(page, 1600, 900, false, 0, tall).items[0].shape);
  EXPECT_FLOAT_EQ(fitted.width, 900);
  EXPECT_FLOAT_EQ(fitted.x, 350);
}

TEST_F(SlideLayoutTest, TextImageStacksOnNarrowCardsOnlyWithAStep) {
  SlideItem s;
  s.template_ = SlideTemplate::TextImage;
  s.title = "Open the editor";
  s.body = "Everything you recorded is here.";
  const CardLayout wide = layout(s, 1920, 1080, false);
  const auto& side_box = std::get<card_shape::Box>(wide.items.back().shape);
  // The picture side starts 2u after the text's 44 % of the width: 844.8 + 38.4 = 883.2.
  EXPECT_FLOAT_EQ(side_box.x, 0.44f * 1920 + 2 * 19.2f);
  EXPECT_EQ(wide.items[0].role, CardRole::Bar);

  const float W = 600, H = 1000, u = cards::layout_unit(W, H);
  const CardLayout no_step = layout(s, W, H, false);
  EXPECT_FLOAT_EQ(std::get<card_shape::Box>(no_step.items.back().shape).y, 5 * u);
  // The step is the only change between the two narrow layouts. It puts the label first, 8u from
  // the top, and moves the box from the top margin to below 45 % of the height (450 pixels), where
  // it spans the width less 8u on each side.
  s.step = SlideStep{"setup"};
  const CardLayout stacked = layout(s, W, H, false);
  const auto& label = std::get<card_shape::Text>(stacked.items[0].shape);
  EXPECT_EQ(stacked.items[0].role, CardRole::Picture);
  EXPECT_FLOAT_EQ(label.y, 8 * u);
  const auto& box = std::get<card_shape::Box>(stacked.items.back().shape);
  EXPECT_FLOAT_EQ(box.x, 8 * u);
  EXPECT_GE(box.y, 0.45f * H);
  EXPECT_FLOAT_EQ(box.width, W - 16 * u);
}

// Adds nothing to the fixture; it gives the logo test a suite name of its own while keeping the
// font check and the context.
class SlideLogoTest : public SlideLayoutTest {};

TEST_F(SlideLogoTest, LogoBoxBandAndCorner) {
  // A square PNG logo on disk.
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "cards-logo.png";
  std::vector<std::uint8_t> px(64 * 64 * 4, 200);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 64;
  img.height = 64;
  img.format = PNG_FORMAT_RGBA;
  // The write has to succeed before going on: a missing logo file is a valid case that lays out
  // without a logo, so a failed write would otherwise surface as a confusing role mismatch.
  ASSERT_NE(png_image_write_to_file(&img, file.string().c_str(), 0, px.data(), 0, nullptr), 0);

  SlideItem s;
  s.template_ = SlideTemplate::Title;
  s.title = "Hello";
  const SlidePalette pal = SlidePalette::for_theme(0, 0);
  Logo logo{file, LogoPosition::TopLeft, 2.0, LogoMotion::Fade, false};
  const CardLayout l = cards::slide_layout(ctx_, s, logo, 1920, 1080, pal, nullptr, false, std::nullopt);
  // The logo comes after the template's items, so back() finds it whatever the template holds. The
  // 288-pixel band used below is the 5u margin, 96 pixels, plus the logo's 192.
  ASSERT_EQ(l.items.back().role, CardRole::LogoFade);
  const auto& p = std::get<card_shape::Picture>(l.items.back().shape);
  EXPECT_FLOAT_EQ(p.width, 192);
  EXPECT_FLOAT_EQ(p.height, 192);
  EXPECT_FLOAT_EQ(p.x, 8 * 19.2f);
  // The template, laid out in the rest of the card with the full card's
  // unit, is moved down by the 288-pixel band.
  const CardLayout bare = cards::template_layout(ctx_, s, 1920, 1080 - 288, 19.2f, pal, nullptr, false, std::nullopt, false);
  EXPECT_NEAR(std::get<card_shape::AccentBox>(l.items[0].shape).y,
              std::get<card_shape::AccentBox>(bare.items[0].shape).y + 288, 1e-3);

  logo.position = LogoPosition::BottomRight;
  const auto& br = std::get<card_shape::Picture>(
      cards::slide_layout(ctx_, s, logo, 1920, 1080, pal, nullptr, false, std::nullopt).items.back().shape);
  EXPECT_FLOAT_EQ(br.x, 1920 - 8 * 19.2f - 192);
  EXPECT_FLOAT_EQ(br.y, 1080 - 5 * 19.2f - 192);

  // A missing logo file lays the slide out as if it had none.
  logo.path = std::filesystem::path(::testing::TempDir()) / "no-such-logo.png";
  const CardLayout missing = cards::slide_layout(ctx_, s, logo, 1920, 1080, pal, nullptr, false, std::nullopt);
  EXPECT_FALSE(std::holds_alternative<card_shape::Picture>(missing.items.back().shape));
}

// Red rises from left to right and green from top to bottom, while blue stays at 200 so that a
// test can check it at any point. Multiplying before dividing keeps the integer steps fine, and
// the highest values, below 220 and 210, fit a byte.
RgbaPicture gradient_picture(std::uint32_t w, std::uint32_t h) {
  RgbaPicture p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.pixels.data() + (std::size_t(y) * w + x) * 4;
      px[0] = std::uint8_t(40 + 180 * x / w);
      px[1] = std::uint8_t(90 + 120 * y / h);
      px[2] = 200;
      px[3] = 255;
    }
  }
  return p;
}

TEST_F(SlideLayoutTest, GoldenSlidesDrawTheirParts) {
  SlideItem title;
  title.template_ = SlideTemplate::Title;
  title.title = "Ship demos in minutes";
  title.body = "Record once, edit like a document";
  const CardCanvas t = cards::draw_slide(ctx_, title, 960, 540, 0, nullptr, false);
  write_golden("slide-title.png", t);
  // The accent bar at (8u, y) in the apricot gradient, the headline in ink.
  const CardLayout tl = layout(title, 960, 540, false);
  const auto& bar = std::get<card_shape::AccentBox>(tl.items[0].shape);
  const auto px = bytes_at(t, std::uint64_t(bar.x + bar.width / 2), std::uint64_t(bar.y + bar.height / 2));
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 0x95, 12);

  SlideItem points;
  points.template_ = SlideTemplate::Points;
  points.title = "What you'll see";
  points.points = {"Record the screen and camera", "Cut by editing the transcript", "Export for every channel"};
  points.theme = SlideTheme::Midnight;
  write_golden("slide-points.png", cards::draw_slide(ctx_, points, 960, 540, 0, nullptr, false));

  SlideItem image;
  image.template_ = SlideTemplate::Image;
  image.body = "The editor with its timeline";
  image.theme = SlideTheme::Stage;
  const auto pic = std::make_shared<const RgbaPicture>(gradient_picture(320, 200));
  const CardCanvas i = cards::draw_slide(ctx_, image, 960, 540, 0, pic, false);
  write_golden("slide-image.png", i);
  // The picture covers its slot: its middle shows the picture's colours.
  EXPECT_NEAR(bytes_at(i, 480, 230)[2], 200, 2);

  SlideItem end;
  end.template_ = SlideTemplate::EndCard;
  end.theme = SlideTheme::Bold;
  write_golden("slide-end.png", cards::draw_slide(ctx_, end, 960, 540, 0, nullptr, true));
}

TEST_F(SlideLayoutTest, AbsurdCardSizesStillLayOut) {
  SlideItem s;
  s.template_ = SlideTemplate::Title;
  s.title = "x";
  // A single pixel, an extremely wide card and an extremely tall one. The first and last count as
  // narrow in layout() and the second as wide, so both arrangements meet extreme sizes.
  for (auto [w, h] : {std::pair{1.0f, 1.0f}, std::pair{1e7f, 2.0f}, std::pair{3.0f, 1e7f}}) {
    const CardLayout l = layout(s, w, h, true);
    EXPECT_FALSE(l.items.empty());
  }
  const CardCanvas tiny = cards::draw_slide(ctx_, s, 0, 0, 0, nullptr, true);
  // A size of zero is raised to one pixel, so there is still a canvas to draw on.
  EXPECT_EQ(tiny.width, 1u);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

TEST_F(SlideLayoutTest, BeforeAfterPanelsStackOnNarrowCards) {
  SlideItem s;
  s.template_ = SlideTemplate::BeforeAfter;
  s.title = "What changed";
  auto pic = std::make_shared<const RgbaPicture>(RgbaPicture{4, 2, std::vector<std::uint8_t>(32, 255)});
  auto panels = [&](float W, float H, const SharedPicture& p) {
    std::vector<card_shape::Box> boxes;
    std::size_t slots = 0;
    // The loop binds to a member of the returned layout, which keeps that temporary alive until
    // the loop ends. The boxes are copied out because they are read after it is gone.
    for (const CardItem& it : layout(s, W, H, false, 0, p).items) {
      if (const auto* b = std::get_if<card_shape::Box>(&it.shape)) boxes.push_back(*b);
      if (std::holds_alternative<card_shape::PictureSlot>(it.shape)) ++slots;
    }
    return std::make_pair(boxes, slots);
  };
  // Wide: side by side with a 4u gap; only the BEFORE slot without an After picture.
  const auto [wide, wide_slots] = panels(1600, 900, pic);
  // Both panels keep their box whether or not they have a picture; only the slots depend on
  // pictures. The narrow case, given none, has two boxes and no slot.
  ASSERT_EQ(wide.size(), 2u);
  const float u = cards::layout_unit(1600, 900);
  EXPECT_NEAR(wide[1].x - (wide[0].x + wide[0].width), 4 * u, 1e-3);
  EXPECT_EQ(wide[0].y, wide[1].y);
  EXPECT_EQ(wide_slots, 1u);
  // Narrow: stacked with a 4u gap (the panel sits 5u below its label).
  const auto [tall, tall_slots] = panels(600, 900, nullptr);
  ASSERT_EQ(tall.size(), 2u);
  const float v = cards::layout_unit(600, 900);
  EXPECT_EQ(tall[0].x, tall[1].x);
  EXPECT_NEAR(tall[1].y - (tall[0].y + tall[0].height), 4 * v + 5 * v, 1e-3);
  EXPECT_EQ(tall_slots, 0u);
  write_golden("before_after.png", cards::draw_slide(ctx_, s, 800, 450, 0, pic, false));
}

}  // namespace
}  // namespace palvoro
