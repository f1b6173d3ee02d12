// Panel text: metrics and baselines, alignment, ellipsis, key caps, the
// layout and icon caches, glyph blending, and text in several scripts.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/src/native/fonts.h"
#include "app/src/native/glyphs.h"
#include "app/src/native/palette.h"
#include "app/src/native/text.h"
#include "app/tests/native/draw_pictures.h"
#include "compositor/src/text/face_probe.h"

namespace palvoro {
namespace {

using draw_test::differing;
using draw_test::pixel;

using draw_test::kNaN;
using draw_test::kWhite;

// Rows and columns holding ink above a threshold of alpha.
struct Ink {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive
  std::size_t pixels = 0;
  bool any() const { return pixels > 0; }
};

// Bounds are in device pixels and inclusive, so a middle is (first + last + 1) / 2. With the
// default threshold a pixel counts from about half coverage; callers pass 1 to count every pixel
// touched. With no ink the bounds stay -1, so check any() before using them.
Ink ink(const Pixmap& p, std::uint8_t threshold = 128) {
  Ink k;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      if (p.row(y)[x * 4 + 3] < threshold) continue;
      // The first hit seeds all four bounds; otherwise min() would keep left and top at -1. The
      // commas make both assignments one statement, so the if governs the two of them.
      if (!k.any()) k.left = k.right = int(x), k.top = k.bottom = int(y);
      k.left = std::min(k.left, int(x)), k.right = std::max(k.right, int(x));
      k.top = std::min(k.top, int(y)), k.bottom = std::max(k.bottom, int(y));
      ++k.pixels;
    }
  }
  return k;
}

// Metrics are fractions of the font size, with the descent negative, and are the same for all four
// weight codes.
TEST(PanelText, MetricsOfOurFaces) {
  for (std::uint8_t w = 0; w < 4; ++w) {
    const FontMetrics sans = style::font_metrics(Font::kSans, w);
    EXPECT_NEAR(sans.ascent, 0.95, 1e-9) << int(w);
    EXPECT_NEAR(sans.descent, -0.25, 1e-9);
    EXPECT_NEAR(sans.line_gap, 0, 1e-9);
    EXPECT_NEAR(sans.cap_height, 0.70, 1e-9);
    const FontMetrics mono = style::font_metrics(Font::kMono, w);
    EXPECT_NEAR(mono.ascent, 1.02, 1e-9);
    EXPECT_NEAR(mono.descent, -0.30, 1e-9);
    EXPECT_NEAR(mono.line_gap, 0, 1e-9);
    EXPECT_NEAR(mono.cap_height, 0.73, 1e-9);
  }
  // Line height is size * (ascent - descent + line gap): 10 * (0.95 + 0.25) = 12 for sans and 10 *
  // (1.02 + 0.30) = 13.2 for mono.
  EXPECT_NEAR(Font::sans(10).line_height(), 12.0, 1e-9);
  EXPECT_NEAR(Font::mono(10, Font::kMedium).line_height(), 13.2, 1e-9);
  EXPECT_NEAR(Font::sans(20).cap_height(), 14.0, 1e-9);
  EXPECT_NEAR(Font::mono(20).ascent(), 20.4, 1e-9);
}

TEST(PanelText, WeightCodesChooseFaces) {
  struct Case {
    bool mono;
    std::uint8_t code;
    int weight;
  } cases[] = {{false, 0, 400}, {false, 1, 500}, {false, 2, 600}, {false, 3, 700}, {false, 5, 400},
               {true, 0, 400},  {true, 1, 500},  {true, 2, 400},  {true, 5, 500},  {true, 255, 500}};
  // Sans maps codes 0 to 3 to four weights and code 5 falls back to 400. Mono has two weights
  // here: the odd codes listed give 500, the even ones 400.
  for (const Case& c : cases) EXPECT_EQ(text::font_weight(c.mono, c.code), c.weight) << c.mono << int(c.code);
  // Bolder faces are wider.
  EXPECT_LT(style::measure_text("Record", Font::sans(14, 0)).width, style::measure_text("Record", Font::sans(14, 3)).width);
}

// Capitals are centred on y: the baseline sits half a capital height below.
TEST(PanelText, CapitalsCentreOnY) {
  struct Case {
    Font font;
    int last_ink_row;  // device row at scale 10 just above the baseline
  } cases[] = {{Font::sans(20), 569}, {Font::mono(20), 572}};  // baselines 57 and 57.3 points
  // Sans capitals are 20 * 0.70 = 14 points tall, so the baseline is 50 + 7 = 57 points, device
  // row 570, and the last inked row is 569. For mono, 14.6 / 2 = 7.3 gives 573 and row 572.
  for (const Case& c : cases) {
    Painter p = *Painter::create(300, 800, 10);
    style::draw_text(p, "H", c.font, kWhite, 2, 50, kAlignLeft);
    const Ink k = ink(p.top_layer());
    ASSERT_TRUE(k.any());
    EXPECT_EQ(k.bottom, c.last_ink_row) << int(c.font.family);
    // The ink's middle is y, within a pixel at this scale.
    EXPECT_NEAR((k.top + k.bottom + 1) / 2.0, 500, 2) << int(c.font.family);
  }
}

TEST(PanelText, AlignmentAndReturnedWidth) {
  const Font font = Font::sans(16, Font::kMedium);
  const double width = style::measure_text("Stop", font).width;
  ASSERT_GT(width, 20);
  EXPECT_NEAR(style::measure_text("Stop", font).line_height, 19.2, 1e-9);

  Painter right = *Painter::create(240, 40, 1);
  EXPECT_DOUBLE_EQ(style::draw_text(right, "Stop", font, kWhite, 200, 20, kAlignRight), width);
  const Ink r = ink(right.top_layer(), 1);
  EXPECT_LE(r.right, 200);
  EXPECT_GE(r.right, 196);  // the last letter's side bearing
  // Wider tolerance than on the right: the first letter's side bearing and antialiasing both move
  // the ink's left edge away from the text's origin.
  EXPECT_NEAR(r.left, 200 - width, 3);

  Painter centre = *Painter::create(240, 40, 1);
  style::draw_text(centre, "Stop", font, kWhite, 120, 20, kAlignCentre);
  const Ink c = ink(centre.top_layer(), 1);
  EXPECT_NEAR((c.left + c.right + 1) / 2.0, 120, 2);

  // Transparent: the same width, nothing drawn.
  Painter none = *Painter::create(240, 40, 1);
  // Only the alpha of this colour is zero. Callers lay out by the returned width, so skipping the
  // drawing must not skip the measuring.
  EXPECT_DOUBLE_EQ(style::draw_text(none, "Stop", font, 0x00FFFFFF, 200, 20, kAlignRight), width);
  EXPECT_TRUE(draw_test::all_clear(none.top_layer()));
  EXPECT_EQ(style::draw_text(none, "", font, kWhite, 0, 20, kAlignLeft), 0);
  EXPECT_EQ(style::measure_text("", font).width, 0);

  // Letter spacing widens the text by the spacing after every glyph.
  EXPECT_NEAR(text::measure_width("Stop", false, 1, 16, 2), width + 4 * 2, 1e-3);
}

TEST(PanelText, EllipsisKeepsTheLongestPrefixThatFits) {
  const Font font = Font::sans(13);
  // Limits are built from measured candidates, so a limit can equal a width exactly: the
  // comparison has to accept equality, and 0.01 less has to cost one more letter.
  auto w = [&](const std::string& s) { return style::measure_text(s, font).width; };
  const std::string text = "abcdefghijk";
  struct Case {
    std::string in;
    double max;
    std::string out;
  } cases[] = {
      {text, w(text), text},                                  // fits: unchanged
      {text, w("abcdefg\u2026"), "abcdefg\u2026"},            // seven and the ellipsis
      {text, w("abcdefgh\u2026") - 0.01, "abcdefg\u2026"},
      {"Hello world      ", w("Hello world\u2026"), "Hello world\u2026"},  // trailing spaces dropped
      {"Hello   world", w("Hello\u2026") + 0.01, "Hello\u2026"},   // spaces before the cut dropped
      {text, 1, "\u2026"},                                    // nothing fits: the ellipsis alone
      {text, kNaN, "\u2026"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", w("\u00e9\u00e9\u2026"), "\u00e9\u00e9\u2026"},  // whole characters only
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(style_common::ellipsize(c.in, font, c.max), c.out) << c.in << " in " << c.max;
  // A malformed byte counts as one character and is never split further.
  const std::string bad = "ab\xFF" "cdefghijklmnop";
  // The literal is written in two pieces because a hex escape swallows every hex digit after it,
  // and c, d, e and f are hex digits.
  const std::string cut = style_common::ellipsize(bad, font, w("ab") + 12);
  // The ellipsis is three bytes in UTF-8.
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");

  Painter p = *Painter::create(200, 30, 1);
  EXPECT_DOUBLE_EQ(style::draw_text_ellipsized(p, text, font, kWhite, 0, 15, w("abc\u2026")), w("abc\u2026"));
}

TEST(PanelText, KeyCaps) {
  const Font font = Font::sans(11, Font::kMedium);
  const double one = style::measure_text("1", font).width;
  ASSERT_LT(one + 8, 18);  // a narrow key gets the smallest cap
  const double ctrl = style::measure_text("Ctrl", font).width;
  const std::vector<std::string> narrow = {"1"}, two = {"1", "Ctrl"}, none = {};
  struct Case {
    const std::vector<std::string>* keys;
    double width;
  } cases[] = {{&narrow, 18}, {&two, 18 + 3 + std::max(ctrl + 8, 18.0)}, {&none, 0}};
  // A cap is its label plus 8, at least 18, with 3 between caps and none after the last. So "1"
  // takes 18, the pair takes 18 + 3 + the cap of "Ctrl", and an empty list takes 0.
  for (const Case& c : cases) {
    EXPECT_NEAR(style_common::keycaps_width(*c.keys), c.width, 1e-9);
    Painter p = *Painter::create(120, 40, 1);
    EXPECT_NEAR(style::draw_keycaps(p, *c.keys, 10, 20, palette::kText, palette::kKeyCap), c.width, 1e-9);
  }
  Painter p = *Painter::create(120, 40, 1);
  style::draw_keycaps(p, two, 10, 20, palette::kText, 0xFF808080);
  // Row 12 is just inside the cap's top edge and clear of the label, so the plain cap colour shows
  // there.
  EXPECT_EQ(pixel(p, 20, 12), 0xFF808080u);  // first cap: 10..28, rows 11..29
  EXPECT_EQ(pixel(p, 29, 20), 0u);           // the 3-point gap
  EXPECT_EQ(pixel(p, 30, 20), 0u);
  // The second cap starts at 10 + 18 + 3 = 31.
  EXPECT_EQ(pixel(p, 33, 12), 0xFF808080u);  // second cap starts at 31
  EXPECT_EQ(pixel(p, 20, 9), 0u);            // caps are 18 tall around y
  EXPECT_EQ(pixel(p, 20, 30), 0u);
  draw_test::save_picture(p.top_layer(), "keycaps");
}

TEST(PanelText, LayoutKeysQuantiseSizes) {
  struct Case {
    double size, spacing;
    std::uint32_t size64;
    std::int32_t spacing64;
  } cases[] = {
      {13.0, 0, 832, 0},   {13.001, 0, 832, 0},  {13.01, 0, 833, 0},  {0.2, 0.5, 13, 32},
      {kNaN, kNaN, 0, 0},  {-4, -1, 0, -64},     {1e12, 1e12, 4294967295u, 2147483647},
      {1, -1e12, 64, std::numeric_limits<std::int32_t>::min()},
  };
  // Sizes and spacings are rounded to 64ths: 13.001 * 64 = 832.06 gives 832, while 13.01 * 64 =
  // 832.64 gives 833. NaN becomes 0, a negative size becomes 0, a negative spacing is kept, and
  // values too large for the field stop at its limit instead of wrapping.
  for (const Case& c : cases) {
    const text::LayoutKey k = text::layout_key("x", false, 0, c.size, c.spacing);
    EXPECT_EQ(k.size64, c.size64) << c.size;
    EXPECT_EQ(k.spacing64, c.spacing64) << c.spacing;
  }
  const auto a = text::layout("Rounded", false, 1, 13.0, 0);
  EXPECT_EQ(text::layout("Rounded", false, 1, 13.001, 0), a);  // the same cached layout
  EXPECT_NE(text::layout("Rounded", false, 1, 13.01, 0), a);
  EXPECT_NE(text::layout("Rounded", true, 1, 13.0, 0), a);
  // The key for 0.2 holds 13/64, but the text is laid out at no less than 0.5. NaN, whose key is
  // 0, ends at the same floor.
  EXPECT_EQ(text::layout("tiny", false, 0, 0.2, 0)->size, 0.5f);
  EXPECT_EQ(text::layout("tiny", false, 0, kNaN, 0)->size, 0.5f);
}

TEST(PanelText, LayoutCacheEmptiesWholeBeyondItsLimit) {
  auto& cache = text::context().cache();
  // The cache belongs to a shared context, so layouts left by other tests would upset the counts
  // below.
  cache.clear();
  // The loop includes the limit itself and so adds one entry more than it. Size is tested against
  // the limit before an insertion, which lets the cache reach limit + 1.
  for (std::size_t i = 0; i <= text::kLayoutCacheLimit; ++i) text::layout(std::to_string(i), false, 0, 12, 0);
  EXPECT_EQ(cache.size(), text::kLayoutCacheLimit + 1);
  text::layout("0", false, 0, 12, 0);  // held: no change
  EXPECT_EQ(cache.size(), text::kLayoutCacheLimit + 1);
  // A miss with the cache above its limit drops everything, then stores the new layout, leaving
  // one entry. A hit, as with "0" above, evicts nothing.
  text::layout("new", false, 0, 12, 0);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(PanelText, BlendCoverage) {
  const std::uint8_t full = 255, none = 0, half = 128;
  // Three coverage bytes are averaged and the fraction dropped: (255 + 0 + 128) / 3 = 127, or
  // 0x7F. The fourth byte takes no part.
  const std::uint8_t lcd[4] = {255, 0, 128, 0};          // mean 127
  // Stored red first, while a Colour holds red in its lowest byte, so 10, 20, 30 reads back as
  // 0xFF1E140A. The text colour, white here, leaves it unchanged.
  const std::uint8_t colour_px[4] = {10, 20, 30, 255};   // its own colour
  struct Case {
    const char* name;
    CoverageImage image;
    Colour colour;
    Colour under;
    Colour out;
  } cases[] = {
      {"full white over red", {&full, 1, 1, 0}, kWhite, 0xFF0000FF, kWhite},
      {"full white over clear", {&full, 1, 1, 0}, kWhite, 0, kWhite},
      {"no coverage", {&none, 1, 1, 0}, kWhite, 0x80402010, 0x80402010},
      {"half over clear", {&half, 1, 1, 0}, kWhite, 0, 0x80808080},
      {"half black over white", {&half, 1, 1, 0}, 0xFF000000, kWhite, 0xFF7F7F7F},
      {"translucent colour", {&full, 1, 1, 0}, 0x80404040, 0, 0x80404040},
      {"subpixel mean", {lcd, 1, 1, 1}, kWhite, 0, 0x7F7F7F7F},
      {"colour glyph", {colour_px, 1, 1, 2}, kWhite, 0, 0xFF1E140A},
  };
  // Colours are premultiplied, so white at coverage 128 over a clear pixel gives 0x80 in every
  // channel. Black at 128 over white keeps 255 - 128 = 127 of each colour channel, and the alpha
  // adds up to 255 again.
  for (const Case& c : cases) {
    Painter p = *Painter::create(3, 3, 1);
    if (c.under) style::fill_round_rect(p, {0, 0, 3, 3}, 0, c.under);
    style::blend_coverage(p, c.image, 1, 1, c.colour);
    EXPECT_EQ(pixel(p, 1, 1), c.out) << c.name;
    // The image is one pixel at (1, 1), so the corner must still hold what was there before.
    EXPECT_EQ(pixel(p, 0, 0), c.under) << c.name;
  }
  // Inside a clip of 0 nothing changes; images off the layer are dropped.
  Painter p = *Painter::create(20, 20, 1);
  style::with_clip(p, {0, 0, 10, 20}, 0, [&] { style::blend_coverage(p, {&full, 1, 1, 0}, 15, 5, kWhite); });
  EXPECT_EQ(pixel(p, 15, 5), 0u);
  std::vector<std::uint8_t> big(64 * 64, 255);
  // At -70 a 64-pixel image ends at -6, wholly off the layer. At (19, 19) only its first pixel
  // lands on the 20 by 20 layer. The extreme positions guard the edge arithmetic: the largest
  // int32 plus 64 does not fit in 32 bits.
  for (auto [x, y] : {std::pair{-70, 0}, {0, -70}, {19, 19}, {std::numeric_limits<std::int32_t>::min(), 0},
                      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()}}) {
    style::blend_coverage(p, {big.data(), 64, 64, 0}, x, y, kWhite);
  }
  EXPECT_EQ(pixel(p, 19, 19), kWhite);
  // None of the five placements covers this pixel, so ink here would mean an image was shifted or
  // wrapped rather than cut off.
  EXPECT_EQ(pixel(p, 18, 18), 0u);
}

TEST(PanelText, IconGlyphs) {
  const char32_t close = 0xE4F6, warning = 0xE4E2;
  const auto regular = glyph::icon_mask(close, false, 32);
  const auto filled = glyph::icon_mask(warning, true, 32);
  if (!regular || !filled) GTEST_SKIP() << "the icon fonts were not built into the program";
  EXPECT_GT(regular->width, 10u);
  EXPECT_LE(regular->width, 34u);
  // Icon sizes are keyed in 16ths of a pixel: 32.01 * 16 = 512.16 rounds to the 512 of size 32,
  // while 32.1 * 16 = 513.6 rounds to 514 and gets an entry of its own.
  EXPECT_EQ(glyph::icon_mask(close, false, 32.01), regular);  // 1/16 pixel apart: one entry
  EXPECT_NE(glyph::icon_mask(close, false, 32.1), regular);
  EXPECT_NE(glyph::icon_mask(close, true, 32), regular);
  EXPECT_FALSE(glyph::icon_mask(close, false, 0));
  EXPECT_FALSE(glyph::icon_mask(close, false, kNaN));
  // 16.04 * 16 = 256.64, rounded to 257.
  EXPECT_EQ(glyph::icon_key(close, true, 16.04).size16, 257u);

  // Centred on the point, whatever its baseline; only the first character.
  Painter p = *Painter::create(80, 80, 2);
  style::draw_glyph(p, "\uE4F6", 16, 0, kWhite, 20, 20);
  const Ink k = ink(p.top_layer(), 1);
  ASSERT_TRUE(k.any());
  // At scale 2 the point (20, 20) is device pixel (40, 40).
  EXPECT_NEAR((k.left + k.right + 1) / 2.0, 40, 1.5);
  EXPECT_NEAR((k.top + k.bottom + 1) / 2.0, 40, 1.5);
  Painter two = *Painter::create(80, 80, 2);
  style::draw_glyph(two, "\uE4F6\uE4E2", 16, 0, kWhite, 20, 20);
  EXPECT_EQ(differing(p.top_layer(), two.top_layer()), 0u);
  Painter empty = *Painter::create(80, 80, 2);
  style::draw_glyph(empty, "", 16, 0, kWhite, 20, 20);
  style::draw_glyph(empty, "\uE4F6", kNaN, 0, kWhite, 20, 20);
  style::draw_glyph(empty, "\uE4F6", -3, 0, kWhite, 20, 20);
  EXPECT_TRUE(draw_test::all_clear(empty.top_layer()));

  // The cache is emptied whole past its limit.
  for (int i = 0; i <= int(glyph::kIconCacheLimit) + 1; ++i) glyph::icon_mask(close, false, 8 + i / 16.0);
  // The sizes asked for are a 16th apart, so each of the limit + 2 requests has its own key.
  // Without the emptying the cache would hold more than limit + 1.
  EXPECT_LE(glyph::icon_cache_size(), glyph::kIconCacheLimit + 1);
}

// A TrueType font of two glyphs (the empty missing glyph and a square) whose
// only character map is a symbol map with the square at 0xF041, as symbol
// fonts keep their codes in the private-use range.
std::vector<unsigned char> symbol_font() {
  using Bytes = std::vector<unsigned char>;
  // TrueType numbers are big-endian. Going through unsigned keeps the two's complement bits of a
  // negative value: -200 is written as 0xFF38.
  auto u16 = [](Bytes& b, int v) {
    b.push_back(std::uint8_t(unsigned(v) >> 8));
    b.push_back(std::uint8_t(v));
  };
  auto u32 = [&](Bytes& b, std::uint32_t v) {
    u16(b, int(v >> 16));
    u16(b, int(v & 0xFFFF));
  };
  Bytes head, hhea, maxp, hmtx, glyf, loca, cmap, name, post;
  u32(head, 0x00010000), u32(head, 0x00010000), u32(head, 0), u32(head, 0x5F0F3CF5);
  u16(head, 0), u16(head, 1000);                         // flags, units per em
  for (int i = 0; i < 4; ++i) u32(head, 0);              // created, modified
  u16(head, 100), u16(head, 0), u16(head, 900), u16(head, 800);
  u16(head, 0), u16(head, 8), u16(head, 2), u16(head, 0), u16(head, 0);  // short offsets
  u32(hhea, 0x00010000), u16(hhea, 800), u16(hhea, -200), u16(hhea, 0), u16(hhea, 1000);
  u16(hhea, 0), u16(hhea, 0), u16(hhea, 1000), u16(hhea, 1), u16(hhea, 0), u16(hhea, 0);
  for (int i = 0; i < 5; ++i) u16(hhea, 0);
  u16(hhea, 2);                                          // metrics for both glyphs
  u32(maxp, 0x00010000), u16(maxp, 2), u16(maxp, 4), u16(maxp, 1), u16(maxp, 0), u16(maxp, 0), u16(maxp, 2);
  for (int i = 0; i < 8; ++i) u16(maxp, 0);
  for (int i = 0; i < 2; ++i) u16(hmtx, 1000), u16(hmtx, 0);
  // Glyph 1: one contour of four points on the curve, 100..900 by 0..800.
  u16(glyf, 1), u16(glyf, 100), u16(glyf, 0), u16(glyf, 900), u16(glyf, 800);
  // The contour's last point index is 3, and there are no instructions.
  u16(glyf, 3), u16(glyf, 0);
  // The flags mark the points as on the curve and nothing else, so every coordinate below takes
  // two bytes and none is omitted.
  for (int i = 0; i < 4; ++i) glyf.push_back(0x01);
  // Coordinates are steps from the previous point. With the y steps below they trace (100, 0),
  // (100, 800), (900, 800), (900, 0).
  for (int dx : {100, 0, 800, 0}) u16(glyf, dx);
  for (int dy : {0, 800, 0, -800}) u16(glyf, dy);
  // The glyph takes 34 bytes: 10 of header, 4 for the contour end and instruction length, 4 flags
  // and 16 of coordinates. It is padded to 36, the length the loca table gives it.
  glyf.resize(36, 0);
  // Short offsets are stored halved, so 18 means byte 36. Glyph 0 runs from 0 to 0 and is
  // therefore empty; glyph 1 runs from 0 to 36.
  u16(loca, 0), u16(loca, 0), u16(loca, 18);
  // cmap: one subtable, Windows symbol (3, 0), format 4: 0xF041 → 1.
  u16(cmap, 0), u16(cmap, 1), u16(cmap, 3), u16(cmap, 0), u32(cmap, 12);
  // The subtable is 32 bytes: 14 up to the segment arrays, 8 for the segment ends and starts, 2 of
  // padding between those, and 8 for deltas and range offsets. The segment count is stored
  // doubled, so 4 means two segments. Adding a segment changes the length, the count and the
  // search fields.
  u16(cmap, 4), u16(cmap, 32), u16(cmap, 0), u16(cmap, 4), u16(cmap, 4), u16(cmap, 1), u16(cmap, 0);
  // Ends come first, then the padding, then starts. The first segment holds the single code
  // 0xF041; the second, at 0xFFFF, is the terminator the format requires.
  u16(cmap, 0xF041), u16(cmap, 0xFFFF), u16(cmap, 0), u16(cmap, 0xF041), u16(cmap, 0xFFFF);
  // A delta is added to the code modulo 65536: 0xF041 + (1 - 0xF041) = 1, the square, and 0xFFFF +
  // 1 = 0, the missing glyph.
  u16(cmap, (1 - 0xF041) & 0xFFFF), u16(cmap, 1), u16(cmap, 0), u16(cmap, 0);
  u16(name, 0), u16(name, 0), u16(name, 6);
  u32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) u32(post, 0);
  // Kept in ascending tag order, as the table directory requires.
  const std::pair<const char*, Bytes*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                   {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                   {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  Bytes font;
  // The search fields follow from nine tables: 16 * 8 = 128 for the largest power of two within
  // nine, 3 as its logarithm, and 9 * 16 - 128 = 16 left over. Adding a table means updating these
  // and the offset below.
  u32(font, 0x00010000), u16(font, 9), u16(font, 128), u16(font, 3), u16(font, 16);
  // Table data starts after the 12-byte header and nine 16-byte directory records, at 156.
  std::uint32_t offset = 12 + 16 * 9;
  for (const auto& [tag, data] : tables) {
    font.insert(font.end(), tag, tag + 4);
    u32(font, 0), u32(font, offset), u32(font, std::uint32_t(data->size()));
    // The directory records the true length, but the next offset advances by the length rounded up
    // to 4. The loop below pads the same way, and since 156 is itself a multiple of 4, rounding
    // the whole font's size puts each table at its recorded offset.
    offset += std::uint32_t((data->size() + 3) & ~std::size_t(3));
  }
  for (const auto& [tag, data] : tables) {
    font.insert(font.end(), data->begin(), data->end());
    font.resize((font.size() + 3) & ~std::size_t(3), 0);
  }
  return font;
}

TEST(PanelText, SymbolFontCodesAreLookedUpInThePrivateUseRange) {
  const std::vector<unsigned char> bytes = symbol_font();
  auto face = text::OutlineFace::open(bytes);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->glyph_for(0x41), 1u) << "0x41 is found at 0xF041";
  EXPECT_EQ(face->glyph_for(0x42), 0u) << "a code the symbol map lacks is the missing glyph";
  EXPECT_EQ(face->glyph_for(0x141), 0u) << "only codes up to 0xFF move to the private-use range";
  const auto square = face->render(face->glyph_for(0x41), 20);
  ASSERT_TRUE(square);
  // The square is 800 of 1000 units, so at 20 pixels it is 20 * 0.8 = 16 on a side, give or take a
  // pixel for rounding.
  EXPECT_NEAR(double(square->width), 16, 1);
  EXPECT_NEAR(double(square->height), 16, 1);
  // Half the buffer is the start of the middle row, and half the width reaches its centre: for 16
  // by 16, 128 + 8 = 136, which is row 8, column 8.
  EXPECT_EQ(square->coverage[square->coverage.size() / 2 + square->width / 2], 255);
}

// Several scripts, emoji, icons, malformed text and missing glyphs, drawn
// for a person to look at; each line must leave ink.
TEST(PanelText, ScriptsEmojiAndBoxes) {
  Painter p = *Painter::create(520, 420, 1);
  style::fill_round_rect(p, {0, 0, 520, 420}, 14, palette::kPanel);
  const std::pair<const char*, Font> lines[] = {
      {"Palvoro \u2014 Record your screen", Font::sans(18, Font::kSemiBold)},
      {"Stop recording  Ctrl+Shift+2", Font::sans(13)},
      {"00:12:48 \u2022 1920\u00d71080", Font::mono(13, Font::kMedium)},
      {"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u0420\u0443\u0441\u0441\u043a\u0438\u0439", Font::sans(15)},
      {"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u05e9\u05dc\u05d5\u05dd", Font::sans(15)},
      {"\u4f60\u597d \u65e5\u672c\u8a9e \ud55c\uad6d\uc5b4 \u0928\u092e\u0938\u094d\u0924\u0947", Font::sans(15)},
      {"Emoji \U0001F3AC \U0001F600 \u2713", Font::sans(15)},
      {"bad \xFF\xFE bytes, missing \U000F0000", Font::sans(15)},
  };
  double y = 24;
  for (const auto& [s, font] : lines) {
    // Each line is drawn twice. The check needs a clear painter of its own, because on the shared
    // picture the panel's fill would count as ink.
    Painter one = *Painter::create(520, 40, 1);
    style::draw_text(one, s, font, palette::kText, 16, 20, kAlignLeft);
    EXPECT_TRUE(ink(one.top_layer(), 1).any()) << s;
    style::draw_text(p, s, font, palette::kText, 16, y, kAlignLeft);
    y += 32;
  }
  // Malformed bytes and a character no face has show as boxes: ink where
  // they stand.
  Painter box = *Painter::create(60, 40, 1);
  style::draw_text(box, "\xFF", Font::sans(20), kWhite, 10, 20, kAlignLeft);
  EXPECT_TRUE(ink(box.top_layer(), 1).any());
  const std::vector<std::string> keys = {"Ctrl", "Shift", "R"};
  // Eight lines at 32 points each have moved y from 24 to 280, the row shared by the key caps and
  // the icons.
  style::draw_keycaps(p, keys, 16, y, palette::kText, palette::kKeyCap);
  const char* icons[] = {"\uE4F6", "\uE4E2", "\uE1D8", "\uE3D0", "\uE45E"};
  double x = 200;
  for (const char* icon : icons) {
    style::draw_glyph(p, icon, 20, 0, palette::kSecondary, x, y);
    // The second set is 130 to the right. Five icons 24 apart span 200 to 296, so the sets do not
    // overlap.
    style::draw_glyph(p, icon, 20, 1, palette::kAccentLight, x + 130, y);
    x += 24;
  }
  // finish() is called on the moved painter, so this has to stay the last use of p.
  draw_test::save_picture(std::move(p).finish(), "text");
}

}  // namespace
}  // namespace palvoro
