// Colour arithmetic of the panels: straight form, opacity scaling, mixing,
// lightening, and the palette's translucent values.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/src/native/colour.h"
#include "app/src/native/palette.h"
#include "compositor/src/cards/pixmap8.h"

namespace palvoro {
namespace {

// A Colour holds alpha in its top byte, then blue, green and red, with the channels already
// multiplied by alpha. The straight form divides them back out, so 0xFF5C8AFF reads as red 255,
// green 138, blue 92.
TEST(PanelColour, StraightForm) {
  struct Case {
    Colour in;
    StraightColour out;
  } cases[] = {
      {0xFF000000, {0, 0, 0, 255}},
      {0x80000000, {0, 0, 0, 128}},
      {0x80404040, {128, 128, 128, 128}},  // 64 × 255 / 128 + 0.5 = 128.0
      {0x33333333, {255, 255, 255, 51}},   // white at 20%
      {0x01020304, {255, 255, 255, 1}},    // channels above alpha clamp to 255
      {0x00112233, {0x33, 0x22, 0x11, 0}}, // alpha 0 keeps the bytes
      {0xFF5C8AFF, {255, 138, 92, 255}},
      {0xD94E75D9, {255, 137, 92, 217}},   // accent at 0.85: 117 × 255 / 217 + 0.5 = 137.99
  };
  for (const Case& c : cases) EXPECT_EQ(style::to_straight(c.in), c.out) << std::hex << c.in;
}

// All four bytes are scaled, since a premultiplied colour must fade its channels along with its
// alpha. White at 0.05 gives 255 × 0.05 + 0.5 = 13.25, cut to 13, hence 0x0D in each byte.
TEST(PanelColour, WithAlphaGivesThePaletteVariants) {
  // NaN compares false with both ends of a range, so a plain clamp can let it through. The last
  // row expects it to end as 0, like an opacity below the range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Colour base;
    double opacity;
    Colour out;
  } cases[] = {
      {palette::kWhite, 0.05, 0x0D0D0D0D}, {palette::kWhite, 0.07, 0x12121212}, {palette::kWhite, 0.08, 0x14141414},
      {palette::kWhite, 0.10, 0x1A1A1A1A}, {palette::kWhite, 0.12, 0x1F1F1F1F}, {palette::kWhite, 0.18, 0x2E2E2E2E},
      {palette::kWhite, 0.20, 0x33333333}, {palette::kWhite, 0.85, 0xD9D9D9D9}, {palette::kWhite, 0.92, 0xEBEBEBEB},
      {palette::kBlack, 0.35, 0x59000000}, {palette::kBlack, 0.40, 0x66000000}, {palette::kBlack, 0.45, 0x73000000},
      {palette::kBlack, 0.42, 0x6B000000}, {palette::kBlack, 0.50, 0x80000000}, {palette::kBlack, 0.55, 0x8C000000},
      {palette::kPanel, 0.92, 0xEB1B1919}, {palette::kPanel, 0.94, 0xF01B1919}, {palette::kPanel, 0.96, 0xF51C1A1A},
      {palette::kPanel, 0.97, 0xF71C1A1A}, {palette::kInk, 0.14, 0x24040404},   {palette::kInk, 0.50, 0x800F0F0F},
      {palette::kInk, 0.90, 0xE61B1B1B},   {palette::kAccent, 0.16, 0x290F1629}, {palette::kAccent, 0.18, 0x2E11192E},
      {palette::kAccent, 0.35, 0x59203059}, {palette::kAccent, 0.85, 0xD94E75D9}, {palette::kAccent, 0.90, 0xE6537CE6},
      {palette::kYellow, 0.12, 0x1F09171D}, {palette::kYellow, 0.35, 0x591B4455},
      // Clamped opacities.
      {0xFF5C8AFF, 0, 0}, {0xFF5C8AFF, 1, 0xFF5C8AFF}, {0xFF5C8AFF, 1.5, 0xFF5C8AFF}, {0xFF5C8AFF, -1, 0},
      {0xFF5C8AFF, nan, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(style_common::with_alpha(c.base, c.opacity), c.out) << std::hex << c.base << " at " << c.opacity;
  }
  // The named constants are the same bits.
  EXPECT_EQ(palette::kOutline, style_common::with_alpha(palette::kWhite, 0.12));
  EXPECT_EQ(palette::kHairline, style_common::with_alpha(palette::kWhite, 0.07));
  // This is the 0x290F1629 row of the table: 255 × 0.16 + 0.5 = 41.3 gives alpha 0x29. A change to
  // the accent has to be carried into the tile constant as well.
  EXPECT_EQ(palette::kAccentTile, style_common::with_alpha(palette::kAccent, 0.16));
}

// Mixing interpolates the stored bytes, alpha included. Lightening instead goes through the
// straight form, moves each channel a fifth of the way to 255 and premultiplies again, leaving
// alpha as it was.
TEST(PanelColour, MixAndLighten) {
  struct Mix {
    Colour a, b;
    double t;
    Colour out;
  } mixes[] = {
      {palette::kMuted, palette::kSecondary, 0, palette::kMuted},
      {palette::kMuted, palette::kSecondary, 1, palette::kSecondary},
      {palette::kMuted, palette::kSecondary, 2, palette::kSecondary},  // t clamped
      {palette::kMuted, palette::kSecondary, -3, palette::kMuted},
      {0x00000000, 0xFFFFFFFF, 0.5, 0x80808080},  // 127.5 + 0.5 truncates to 128
      {0xFF000000, 0xFF0A0A0A, 0.25, 0xFF030303}, // 2.5 + 0.5 = 3
  };
  // Each row has its own t, so t alone tells which row failed.
  for (const Mix& m : mixes) EXPECT_EQ(style_common::mix_color(m.a, m.b, m.t), m.out) << m.t;

  struct Light {
    Colour in, out;
  } lights[] = {
      {0x00FFFFFF, 0},                   // alpha 0: transparent black
      {0xFF000000, 0xFF333333},          // 0 + 255 × 0.2 + 0.5 = 51.5 → 51
      {0xFFFFFFFF, 0xFFFFFFFF},
      {0xFF5C8AFF, 0xFF7DA1FF},          // 138 → 161, 92 → 125
      {0x80000000, 0x801A1A1A},          // straight 51 premultiplied at 128: 25.6 → 26
  };
  // 0x80000000 shows why the order matters: adding 51 straight to the stored bytes would give
  // 0x33, too bright for half alpha.
  for (const Light& l : lights) EXPECT_EQ(style_common::lighten(l.in), l.out) << std::hex << l.in;
}

// 65025 is 255 × 255, the largest product of two 8-bit values, so every such product is covered.
// ASSERT stops at the first wrong value instead of reporting thousands.
TEST(PanelColour, DivisionBy255IsAnExactFloor) {
  for (std::uint32_t x = 0; x <= 65025; ++x) ASSERT_EQ(cards::div255(x), x / 255) << x;
}

// The conversion only moves bytes. Red stays at the premultiplied 0xD9, where the straight form of
// the same colour has 255.
TEST(PanelColour, KitColourHasTheSameBits) {
  const Colour c = 0xD94E75D9;
  const ui_kit::Color k = to_kit(c);
  EXPECT_EQ(k.r, 0xD9);
  EXPECT_EQ(k.g, 0x75);
  EXPECT_EQ(k.b, 0x4E);
  EXPECT_EQ(k.a, 0xD9);
  EXPECT_EQ(from_kit(k), c);
}

}  // namespace
}  // namespace palvoro
