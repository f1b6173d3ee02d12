#include "compositor/src/cards/element_shapes.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

class ElementShapesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "Figtree-ExtraBold.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
  }
  // A 1600 × 900 card: the layout unit is 16 px.
  std::vector<CardShape> shapes(const SlideElement& e, bool placeholders = false) {
    return cards::element_shapes(ctx_, e, 1600, 900, SlidePalette::for_theme(0, 0), placeholders);
  }
  static SlideElement at(ElementKind kind, double x, double y, double w, double h) {
    SlideElement e;
    e.kind = std::move(kind);
    e.rect = {x, y, w, h};
    return e;
  }
  CardContext ctx_;
};

TEST_F(ElementShapesTest, ShapesTextBackdropsAndRadii) {
  // A circle in a 200 × 100 box is a 100 × 100 circle centred in it.
  SlideElement circle = at(ElementShape{}, 0.1, 0.1, 0.125, 100.0 / 900);
  circle.look.shape = ShapeKind::Circle;
  auto s = shapes(circle);
  ASSERT_EQ(s.size(), 1u);
  const auto& box = std::get<card_shape::Box>(s[0]);
  EXPECT_NEAR(box.width, 100, 1e-3);
  EXPECT_NEAR(box.radius, 50, 1e-3);
  EXPECT_NEAR(box.x, 160 + 50, 1e-3);

  // A pill backdrop on a 40 px high text has radius 20; the look radius is
  // capped at half the box.
  SlideElement pill = at(ElementText{"Hello"}, 0.1, 0.5, 0.3, 40.0 / 900);
  pill.look.backdrop = TextBox::Pill;
  pill.look.radius = 50;
  s = shapes(pill);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(std::get<card_shape::Box>(s[0]).radius, 20, 1e-3);
  pill.look.backdrop = TextBox::Card;
  pill.look.shadow = true;
  s = shapes(pill);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NEAR(std::get<card_shape::Shadow>(s[0]).radius, 20, 1e-3);
  EXPECT_NEAR(std::get<card_shape::Box>(s[1]).radius, 20, 1e-3);

  // An empty text: the dimmed placeholder, or nothing.
  SlideElement empty = at(ElementText{""}, 0.1, 0.1, 0.3, 0.1);
  EXPECT_TRUE(shapes(empty).empty());
  s = shapes(empty, true);
  ASSERT_EQ(s.size(), 1u);
  const auto& ph = std::get<card_shape::Text>(s[0]);
  EXPECT_EQ(ph.text->layout.text, "Type here");
  EXPECT_NEAR(ph.colour.a, 0.42f, 1e-5);

  // Text too tall for its box shrinks in steps down to 1.2 u, then overflows.
  std::string words;
  for (int i = 0; i < 80; ++i) words.append("word ");
  SlideElement tall = at(ElementText{words}, 0.1, 0.1, 0.2, 0.03);
  tall.look.size = 6;
  s = shapes(tall);
  EXPECT_NEAR(std::get<card_shape::Text>(s[0]).text->style.size, 1.2f * 16, 1e-3);
}

TEST_F(ElementShapesTest, MissingPicturesNotesAndLines) {
  SlideElement pic = at(ElementPicture{"/nonexistent/picture.png"}, 0.1, 0.1, 0.2, 0.2);
  pic.look.outline = true;
  auto s = shapes(pic);
  ASSERT_EQ(s.size(), 1u);  // the look's outline only
  EXPECT_NEAR(std::get<card_shape::Outline>(s[0]).stroke, 0.12f * 16, 1e-4);
  EXPECT_EQ(shapes(pic, true).size(), 2u);  // plus the placeholder outline

  SlideElement note = at(ElementNote{"Look here", CalloutLook::Underline}, 0.2, 0.2, 0.3, 0.2);
  s = shapes(note);
  ASSERT_EQ(s.size(), 1u);
  const auto& slot = std::get<card_shape::PictureSlot>(s[0]);
  EXPECT_NEAR(slot.y, 0.2f * 900 + 0.76f * 0.2f * 900, 1e-3);
  EXPECT_NEAR(slot.height, 0.24f * 0.2f * 900, 1e-3);
  ASSERT_TRUE(slot.picture);
  note.kind = ElementNote{"Look here", CalloutLook::Sticky};
  EXPECT_GT(std::get<card_shape::PictureSlot>(shapes(note)[0]).picture->width, 100u);

  // Lines draw their 32 segments and both end marks.
  SlideElement arrow = at(ElementArrow{}, 0.1, 0.4, 0.5, 0.2);
  arrow.look.finish_end = LineEnd::Arrow;
  arrow.look.start_end = LineEnd::Dot;
  arrow.look.bend = 0.2;
  s = shapes(arrow);
  ASSERT_EQ(s.size(), 1u);
  CardCanvas c(1600, 900);
  const SlidePalette pal = SlidePalette::for_theme(0, 0);
  cards::draw_shape(ctx_, c, s[0], 0, 0, nullptr, pal, nullptr);
  const auto& line = std::get<card_shape::BentLine>(s[0]);
  EXPECT_GT(c.at(std::uint64_t(line.x), std::uint64_t(line.y + 0.5f * line.h)).a, 0.5f);  // the dot
  EXPECT_GT(c.at(std::uint64_t(line.x + line.w - 2), std::uint64_t(line.y + 0.5f * line.h)).a, 0.5f);  // the head
  const ShapeBounds b = cards::shape_bounds(s[0]);
  EXPECT_LT(b.left, line.x);
  // One segment and no marks for a part of the line.
  auto part = line;
  part.first = 5, part.last = 6;
  CardCanvas d(1600, 900);
  cards::draw_shape(ctx_, d, part, 0, 0, nullptr, pal, nullptr);
  EXPECT_EQ(d.at(std::uint64_t(line.x), std::uint64_t(line.y + 0.5f * line.h)).a, 0);

  if (const char* dir = std::getenv("PALVORO_GOLDEN_DIR")) {
    SlideItem slide;
    slide.template_ = SlideTemplate::Blank;
    slide.elements = {arrow, note, at(ElementNote{"Click here", CalloutLook::Circle}, 0.6, 0.1, 0.2, 0.15),
                      at(ElementText{"A text box"}, 0.1, 0.75, 0.4, 0.1)};
    slide.elements.back().look.backdrop = TextBox::Pill;
    const CardCanvas img = cards::draw_slide(ctx_, slide, 800, 450, 0, nullptr, false);
    const std::vector<std::uint8_t> bytes = raster::encode_rgba8(img);
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = 800, out.height = 450, out.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&out, (std::string(dir) + "/slide_elements.png").c_str(), 0, bytes.data(), 0, nullptr);
  }
}

// Icon elements draw the icon set's glyph, outline or filled, and not the
// box a face draws for a character it lacks: the slide's icon differs from
// that box, a filled star is solid at its centre where the box is hollow,
// and the outline star is open there.
TEST_F(ElementShapesTest, IconElementsDrawTheirGlyphsNotTheMissingBox) {
  constexpr std::uint32_t kSide = 240;
  const auto slide_with = [&](std::optional<ElementIcon> icon) {
    SlideItem slide;
    slide.template_ = SlideTemplate::Blank;
    if (icon) slide.elements = {at(*icon, 0.25, 0.25, 0.5, 0.5)};
    return cards::draw_slide(ctx_, slide, kSide, kSide, 0, nullptr, false);
  };
  const CardCanvas blank = slide_with(std::nullopt);
  // Where the icon changed the blank slide.
  const auto ink_of = [&](const CardCanvas& c) {
    std::vector<bool> ink(c.pixels.size());
    for (std::size_t i = 0; i < ink.size(); ++i) {
      const CardPixel &a = c.pixels[i], &b = blank.pixels[i];
      ink[i] = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.3f;
    }
    return ink;
  };
  const auto count = [](const std::vector<bool>& v) { return std::size_t(std::count(v.begin(), v.end(), true)); };
  // U+0378 is no character at all: it draws what the faces draw for a
  // character they lack.
  const std::vector<bool> missing = ink_of(slide_with(ElementIcon{"\u0378", false}));

  struct Case {
    const char* name;
    ElementIcon icon;
    std::optional<bool> centre_inked;  // the glyph's centre, where the missing box is hollow
  };
  const std::vector<Case> cases = {{"STAR", {"\uE46A", false}, false},
                                   {"STAR filled", {"\uE46A", true}, true},
                                   {"YIN_YANG", {"\uE92A", false}, std::nullopt}};
  std::vector<CardCanvas> drawn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drawn.push_back(slide_with(c.icon));
    const std::vector<bool> ink = ink_of(drawn.back());
    std::size_t either = 0, differ = 0;
    for (std::size_t i = 0; i < ink.size(); ++i) {
      either += ink[i] || missing[i];
      differ += ink[i] != missing[i];
    }
    EXPECT_GT(count(ink), std::size_t(kSide * kSide / 50)) << "the icon left too little ink";
    EXPECT_GT(differ, either / 3) << "the icon draws like the missing box";
    if (c.centre_inked) {
      // The star's centre lies a little below the box's centre.
      std::size_t inked = 0;
      for (std::uint32_t y = kSide / 2 - 4; y <= kSide / 2 + 8; ++y)
        for (std::uint32_t x = kSide / 2 - 4; x <= kSide / 2 + 4; ++x) inked += ink[std::size_t(y) * kSide + x];
      if (*c.centre_inked) EXPECT_GT(inked, 100u);
      else EXPECT_LT(inked, 20u);
    }
  }

  if (const char* dir = std::getenv("PALVORO_GOLDEN_DIR")) {
    // The three icons and the missing box side by side.
    CardCanvas row(kSide * 4, kSide);
    drawn.push_back(slide_with(ElementIcon{"\u0378", false}));
    for (std::size_t k = 0; k < drawn.size(); ++k)
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) row.at(k * kSide + x, y) = drawn[k].at(x, y);
    const std::vector<std::uint8_t> bytes = raster::encode_rgba8(row);
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = kSide * 4, out.height = kSide, out.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&out, (std::string(dir) + "/slide_icons.png").c_str(), 0, bytes.data(), 0, nullptr);
  }
}

}  // namespace
}  // namespace palvoro
