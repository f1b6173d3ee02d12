#include "compositor/src/cards/callout_card.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>

#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

void write_golden(const std::string& name, const CardImage& im) {
  const char* dir = std::getenv("PALVORO_GOLDEN_DIR");
  if (!dir) return;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = std::uint32_t(im.width);
  img.height = std::uint32_t(im.height);
  img.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&img, (std::string(dir) + "/" + name).c_str(), 0, im.pixels.data(), 0, nullptr);
}

int alpha_at(const CardImage& im, float x, float y) {
  const auto xi = std::uint64_t(std::max(x, 0.0f)), yi = std::uint64_t(std::max(y, 0.0f));
  if (xi >= im.width || yi >= im.height) return 0;
  return im.pixels[(yi * im.width + xi) * 4 + 3];
}

class CalloutCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Regular.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    fonts_ = card_fonts::create();
  }
  WordsCard card(CalloutLook look, std::string text, std::string detail = {}) {
    WordsCard c;
    c.look = look;
    c.text = std::move(text);
    c.detail = std::move(detail);
    c.em = 24;
    c.max_w = 800;
    c.palette = cards::card_palette(look, CalloutColorKind::Auto, 0, {});
    return c;
  }
  std::unique_ptr<text::FontSystem> fonts_;
};

TEST_F(CalloutCardTest, LayoutRulesByLook) {
  const float s = 24;
  // A one-line pill at full roundness is a stadium.
  auto pill = raster::layout_callout(*fonts_, card(CalloutLook::Label, "Click Save"));
  for (float r : pill.radii) EXPECT_NEAR(r, pill.height / 2, 1e-3);
  EXPECT_FALSE(pill.badge_kind);
  EXPECT_EQ(raster::callout_size(*fonts_, card(CalloutLook::Label, "Click Save")),
            std::make_pair(pill.width, pill.height));

  // A tag keeps its small corner whatever the roundness.
  for (float c : {0.0f, 0.5f, 1.0f}) {
    auto t = card(CalloutLook::Tag, "New");
    t.design.corners = c;
    EXPECT_NEAR(raster::layout_callout(*fonts_, t).radii[0], 0.18f * s, 1e-4) << c;
  }

  // A bubble wraps at 15 s, a pill at 40 s.
  const std::string long_text(300, 'w');
  auto bubble = raster::layout_callout(*fonts_, card(CalloutLook::Bubble, "words " + long_text));
  EXPECT_LE(bubble.title->text.wrap_width.value(), 15 * s + 1e-3);
  auto wide = card(CalloutLook::Label, "x");
  wide.max_w = 5000;
  EXPECT_NEAR(raster::layout_callout(*fonts_, wide).title->text.wrap_width.value(), 40 * s, 1e-3);

  // A numbered spotlight with no words has no badge; with words it has one.
  auto spot = card(CalloutLook::Spotlight, "  ");
  spot.step = CardStep{2, 4};
  EXPECT_FALSE(raster::layout_callout(*fonts_, spot).badge_kind);
  spot.text = "Here";
  const auto numbered = raster::layout_callout(*fonts_, spot);
  ASSERT_TRUE(numbered.badge_kind);
  EXPECT_NEAR(numbered.badge_diameter, 1.209f * 1.28f * s, 1e-3);
  EXPECT_NEAR(numbered.badge_centre.y, numbered.height / 2, 1e-3);

  // A tooltip shows at most eight step dots, right-aligned.
  auto tip = card(CalloutLook::Tooltip, "Pick a plan", "Save 20%");
  tip.step = CardStep{3, 12};
  const auto tl = raster::layout_callout(*fonts_, tip);
  EXPECT_TRUE(tl.dots);
  EXPECT_EQ(tl.dot_count, 8u);
  const float row = 7 * 0.35f * s + 8 * 0.55f * s;
  EXPECT_NEAR(tl.dots_x + row, tl.width - 0.95f * s, 1e-3);
  ASSERT_TRUE(tl.label && tl.detail);

  // A banner on a dark solid body shows its step label in apricot.
  auto banner = card(CalloutLook::Banner, "Billing");
  banner.step = CardStep{1, 3};
  const auto bl = raster::layout_callout(*fonts_, banner);
  ASSERT_TRUE(bl.label);
  EXPECT_EQ(bl.label->rgb, 0xFF8A5Cu);
  EXPECT_TRUE(bl.bar);

  // Boxless words: no shadow, and a leader badge on its first line.
  auto leader = card(CalloutLook::Leader, "Upgrade", "to Pro");
  leader.step = CardStep{1, 2};
  const auto ll = raster::layout_callout(*fonts_, leader);
  EXPECT_TRUE(ll.boxless);
  EXPECT_EQ(ll.shadow_opacity, 0);
  EXPECT_TRUE(ll.badge_kind);

  // A frame tab with a number and no words keeps a tab one row high.
  auto frame = card(CalloutLook::Frame, "");
  frame.step = CardStep{4, 4};
  const auto fl = raster::layout_callout(*fonts_, frame);
  EXPECT_FALSE(fl.title);
  EXPECT_NEAR(fl.height, 2 * 0.32f * 0.82f * s + 1.25f * 0.82f * s, 1e-3);
}

TEST_F(CalloutCardTest, DrawsBodyShadowAndCorners) {
  auto tag = card(CalloutLook::Tag, "New");
  tag.corner = 2;
  const CardImage im = raster::draw_callout(*fonts_, tag);
  write_golden("callout_tag.png", im);
  const CardRect b = im.box;
  EXPECT_EQ(b.x, im.origin.x);
  // The small corner sits at the bottom right: its corner pixel is covered,
  // the rounded ones are not.
  EXPECT_GT(alpha_at(im, b.x + b.w - 1.5f, b.y + b.h - 1.5f), 200);
  EXPECT_LT(alpha_at(im, b.x + 1.5f, b.y + 1.5f), 60);
  // The shadow falls below the body.
  EXPECT_GT(alpha_at(im, b.x + b.w / 2, b.y + b.h + 4), 5);
  EXPECT_GT(alpha_at(im, b.x + b.w / 2, b.y + b.h + 4), alpha_at(im, b.x + b.w / 2, b.y - 4));

  for (CalloutLook look : {CalloutLook::Label, CalloutLook::Tooltip, CalloutLook::Bubble, CalloutLook::Glass,
                           CalloutLook::Sticky, CalloutLook::Leader, CalloutLook::Banner, CalloutLook::Frame}) {
    auto c = card(look, "Open the menu", "then pick Export");
    c.step = CardStep{2, 5};
    if (look == CalloutLook::Label) c.nub = CardNub{NubSide::Top, 0.25f};
    if (look == CalloutLook::Bubble) c.tail = CardPoint{40, 140};
    const CardImage img = raster::render_card(*fonts_, OverlayCard{c});
    EXPECT_GT(img.width, 1u);
    write_golden("callout_look_" + std::to_string(int(look)) + ".png", img);
  }
}

TEST_F(CalloutCardTest, NubAtSmallSizes) {
  auto c = card(CalloutLook::Label, "Upgrade");
  c.em = 15.08f;
  c.nub = CardNub{NubSide::Top, 0.5f};
  const CardImage im = raster::draw_callout(*fonts_, c);
  write_golden("nub_small.png", im);
  // The nub's middle, half its height above the box, is covered.
  EXPECT_GT(alpha_at(im, im.box.x + im.box.w / 2, im.box.y - 3), 150);
}

TEST_F(CalloutCardTest, KeyChipsAndEmphasisInCardTexts) {
  for (bool dark : {false, true}) {
    auto c = card(CalloutLook::Label, "Press \u2318\u21e7S to *save*");
    c.palette = cards::card_palette(CalloutLook::Label, CalloutColorKind::Auto, 0, {dark, std::nullopt});
    const auto l = raster::layout_callout(*fonts_, c);
    ASSERT_TRUE(l.title);
    EXPECT_EQ(l.title->boxes.size(), 4u);  // three chips and the emphasised run
    write_golden(dark ? "chips_dark.png" : "chips_light.png", raster::draw_callout(*fonts_, c));
  }
}

TEST_F(CalloutCardTest, BoxlessWordsStandOnAHaloOnly) {
  const CardImage im = raster::draw_callout(*fonts_, card(CalloutLook::Leader, "Upgrade"));
  // Far below the words (where a body's shadow would be) nothing is drawn.
  EXPECT_EQ(alpha_at(im, im.box.x + im.box.w / 2, im.box.y + im.box.h + 8), 0);
  // The words have a light halo around them.
  int halo = 0;
  for (std::uint64_t q = 0; q < im.width * im.height; ++q)
    if (im.pixels[q * 4 + 3] > 0 && im.pixels[q * 4] > 200) ++halo;
  EXPECT_GT(halo, 50);
}

TEST_F(CalloutCardTest, TypingRevealsTitleThenDetail) {
  auto c = card(CalloutLook::Label, "abcdefghij", "klmnopqrst");
  c.palette.hint = false;
  const CardImage all = raster::draw_callout(*fonts_, c);
  c.typed = 0.5f;
  const CardImage half = raster::draw_callout(*fonts_, c);
  c.typed = 0;
  const CardImage none = raster::draw_callout(*fonts_, c);
  ASSERT_EQ(all.pixels.size(), half.pixels.size());
  // Title rows are the same as the full card; detail rows match the empty one.
  const auto l = raster::layout_callout(*fonts_, c);
  auto rows_equal = [&](const CardImage& a, const CardImage& b, float y0, float y1) {
    for (auto y = std::uint64_t(a.origin.y + y0); y < std::uint64_t(a.origin.y + y1); ++y)
      for (std::uint64_t x = 0; x < a.width * 4; ++x)
        if (a.pixels[y * a.width * 4 + x] != b.pixels[y * a.width * 4 + x]) return false;
    return true;
  };
  EXPECT_TRUE(rows_equal(all, half, l.title->y + 2, l.title->y + l.title->text.height - 2));
  EXPECT_TRUE(rows_equal(none, half, l.detail->y + 2, l.detail->y + l.detail->text.height - 2));
  EXPECT_FALSE(rows_equal(all, half, l.detail->y + 2, l.detail->y + l.detail->text.height - 2));
}

TEST_F(CalloutCardTest, TiltTurnsTheFlatCard) {
  auto c = card(CalloutLook::Sticky, "Try this");
  const CardImage flat = raster::draw_callout(*fonts_, c);
  const CardImage same = art::draw_tilted_callout(*fonts_, c, 0);
  EXPECT_EQ(flat.pixels, same.pixels);
  for (float tilt : {5.0f, -30.0f}) {
    const CardImage turned = art::draw_tilted_callout(*fonts_, c, tilt);
    const float M = float(std::max(flat.width, flat.height));
    EXPECT_EQ(turned.width, std::uint64_t(std::ceil(float(flat.width) + 0.16f * M)));
    EXPECT_EQ(turned.height, std::uint64_t(std::ceil(float(flat.height) + 0.16f * M)));
    EXPECT_EQ(turned.box.w, flat.box.w);
  }
}

TEST_F(CalloutCardTest, BadInputStillDraws) {
  auto c = card(CalloutLook::Label, std::string(5000, 'x'));
  c.em = NAN;
  c.max_w = -5;
  c.design.padding = INFINITY;
  c.tail = CardPoint{NAN, 3};
  c.nub = CardNub{NubSide::Left, NAN};
  const CardImage im = raster::draw_callout(*fonts_, c);
  EXPECT_EQ(im.pixels.size(), im.width * im.height * 4);
  c.em = 1e9f;
  c.text = "big";
  const CardImage big = raster::draw_callout(*fonts_, c);
  EXPECT_LE(big.width, 20000u);
}

// Marks.

TEST_F(CalloutCardTest, RingSizesNumberAndGlow) {
  const auto pal = cards::card_palette(CalloutLook::Ring, CalloutColorKind::Auto, 0, {});
  const float k = 2;
  const CardImage round = raster::draw_mark(*fonts_, marks::Ring{100, 20, true, 1, std::nullopt}, k, pal);
  EXPECT_NEAR(round.box.w, 100 + 14 * k, 1e-4);
  EXPECT_NEAR(round.box.h, 100 + 14 * k, 1e-4);
  EXPECT_EQ(round.width, std::uint64_t(std::ceil(round.box.w + 24 * k)));
  write_golden("mark_ring.png", round);

  // The number shows only once the ring is (almost) drawn.
  auto numbered = [&](float drawn) {
    return raster::draw_mark(*fonts_, marks::Ring{80, 30, false, drawn, 3u}, k, pal);
  };
  const CardImage early = numbered(0.97f), late = numbered(0.98f);
  ASSERT_EQ(early.width, late.width);
  const CardPoint corner{late.box.x + late.box.w, late.box.y};
  EXPECT_GT(alpha_at(late, corner.x, corner.y), alpha_at(early, corner.x, corner.y));
  write_golden("mark_ring_step.png", late);

  // Ink and paper rings have no glow: nothing drawn 6 k outside the box.
  auto ink = pal;
  ink.accent = 0x1E1E1E;
  const CardImage plain = raster::draw_mark(*fonts_, marks::Ring{100, 40, false, 1, std::nullopt}, k, ink);
  const CardImage glowing = raster::draw_mark(*fonts_, marks::Ring{100, 40, false, 1, std::nullopt}, k, pal);
  const float gx = plain.box.x + plain.box.w / 2, gy = plain.box.y - 4.5f * k;
  EXPECT_EQ(alpha_at(plain, gx, gy), 0);
  EXPECT_GT(alpha_at(glowing, gx, gy), 0);
}

TEST_F(CalloutCardTest, MarkCanvasesKeepTheirSizeWhileDrawing) {
  const auto pal = cards::card_palette(CalloutLook::Circle, CalloutColorKind::Auto, 0, {});
  const std::vector<std::function<MarkShape(float)>> shapes = {
      [](float d) { return marks::Loop{120, 30, d, std::nullopt}; },
      [](float d) { return marks::Swoosh{90, d}; },
      [](float d) { return marks::HandArrow{{60, -40}, {120, 10}, d}; },
      [](float d) { return marks::Brackets{80, 50, d}; },
      [](float d) { return marks::Highlight{90, 20, d}; },
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const CardImage a = raster::draw_mark(*fonts_, shapes[i](0.1f), 1.5f, pal);
    const CardImage b = raster::draw_mark(*fonts_, shapes[i](1.0f), 1.5f, pal);
    EXPECT_EQ(a.width, b.width) << i;
    EXPECT_EQ(a.height, b.height) << i;
    write_golden("mark_" + std::to_string(i) + ".png", b);
  }
}

TEST_F(CalloutCardTest, HandArrowHeadAndBrackets) {
  const auto pal = cards::card_palette(CalloutLook::Arrow, CalloutColorKind::Auto, 0, {});
  auto coverage = [](const CardImage& im) {
    std::uint64_t sum = 0;
    for (std::uint64_t q = 0; q < im.width * im.height; ++q) sum += im.pixels[q * 4 + 3];
    return sum;
  };
  auto arrow = [&](float d) { return raster::draw_mark(*fonts_, marks::HandArrow{{0, 80}, {100, 80}, d}, 1, pal); };
  // No head below 0.82; the shaft is whole at 0.87, so more ink there is head.
  const auto at80 = coverage(arrow(0.80f)), at81 = coverage(arrow(0.81f)), at87 = coverage(arrow(0.87f)),
             at100 = coverage(arrow(1.0f));
  EXPECT_GE(at81, at80);
  EXPECT_GT(at100, at87);
  // Brackets around a small area: arms a third of the grown side.
  const CardImage small = raster::draw_mark(*fonts_, marks::Brackets{10, 10, 1}, 1, pal);
  EXPECT_NEAR(small.box.w, 30, 1e-4);
  // A leader whose knee and end are at its dot is about 18 k square.
  const CardImage dot = raster::draw_mark(*fonts_, marks::Leader{{0, 0}, {0, 0}, 1}, 2, pal);
  EXPECT_EQ(dot.width, 36u);
  EXPECT_EQ(dot.height, 36u);
  EXPECT_GT(alpha_at(dot, dot.origin.x, dot.origin.y), 200);
}

TEST_F(CalloutCardTest, ApricotDotRunsDownTheGradient) {
  auto pal = cards::card_palette(CalloutLook::Beacon, CalloutColorKind::Auto, 0, {});
  ASSERT_EQ(pal.accent, 0xFF8A5Cu);
  const CardImage im = raster::draw_mark(*fonts_, marks::Dot{}, 4, pal);
  const float cx = im.origin.x, r = im.box.w / 2;
  const auto* top = &im.pixels[(std::uint64_t(im.origin.y - r + 2) * im.width + std::uint64_t(cx)) * 4];
  const auto* bottom = &im.pixels[(std::uint64_t(im.origin.y + r - 2) * im.width + std::uint64_t(cx)) * 4];
  EXPECT_GT(top[1], bottom[1]);  // green falls from A1 to 8A
  EXPECT_NEAR(top[1], 0xA1, 6);
  EXPECT_NEAR(bottom[1], 0x8A, 6);
  write_golden("mark_dot.png", raster::draw_mark(*fonts_, marks::Dot{7u}, 4, pal));
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

TEST(BubbleTail, LeavesTheEdgeFacingItsTip) {
  const CardRect box{0, 0, 200, 60};
  const float u = 1, s = 17;
  // Below the box: the base sits 0.3 s inside the bottom edge.
  auto below = cards::bubble_tail_points(box, {50, 120}, u, s);
  ASSERT_EQ(below.size(), 21u);
  EXPECT_NEAR(below[0].y, 60 - 0.3f * s, 1e-4);
  EXPECT_NEAR(below[10].x, 50, 1e-4);
  EXPECT_NEAR(below[10].y, 120, 1e-4);
  EXPECT_NEAR(below[20].x - below[0].x, 22, 1e-4);
  // Right of the box, level with it: the right edge; a box too small for the
  // base keeps it at its middle.
  auto right = cards::bubble_tail_points({0, 0, 200, 30}, {300, 10}, u, s);
  EXPECT_NEAR(right[0].x, 200 - 0.3f * s, 1e-4);
  EXPECT_NEAR((right[0].y + right[20].y) / 2, 15, 1e-4);
}

}  // namespace
}  // namespace palvoro
