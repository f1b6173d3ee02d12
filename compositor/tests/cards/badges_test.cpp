/*
 * Tests step badges by sampling single pixels of a float canvas in linear colour, so expected
 * values pass through rgb_linear first. Drawing tests use a fixture that needs the built-in fonts,
 * while the gradient test works without them. Setting PALVORO_GOLDEN_DIR also saves the haloed
 * badge as a PNG to look at; no test reads it back.
 */
#include "compositor/src/cards/badges.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>

#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

class BadgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Regular.ttf")) {
      // A skip in SetUp returns at once and keeps the test body from running, so no test
      // dereferences the null fonts_.
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    fonts_ = card_fonts::create();
  }
  std::unique_ptr<text::FontSystem> fonts_;
};

void write_golden(const std::string& name, const CardCanvas& c) {
  const char* dir = std::getenv("PALVORO_GOLDEN_DIR");
  if (!dir) return;
  const std::vector<std::uint8_t> bytes = raster::encode_rgba8(c);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = std::uint32_t(c.width);
  img.height = std::uint32_t(c.height);
  img.format = PNG_FORMAT_RGBA;
  // The first 0 says the data is already 8-bit; the second lets libpng derive the row stride from
  // the width, which requires rows without padding.
  png_image_write_to_file(&img, (std::string(dir) + "/" + name).c_str(), 0, bytes.data(), 0, nullptr);
}

TEST(BadgeFills, GradientEnds) {
  // Apricot and Glow get colour 0 yet must return their own gradient ends, so the colour field
  // matters only for Solid.
  const cards::BadgeFill apricot{BodyFill::Apricot, 0, 255}, glow{BodyFill::Glow, 0, 255};
  EXPECT_EQ(cards::fill_colour_at(apricot, 0), raster::rgb_linear(0xFFA17D));
  const LinearColor bottom = cards::fill_colour_at(apricot, 1), want = raster::rgb_linear(0xFF8A5C);
  EXPECT_NEAR(bottom.g, want.g, 1e-5);
  EXPECT_NEAR(cards::fill_colour_at(glow, 1).b, raster::rgb_linear(0xFFD7C2).b, 1e-6);
  EXPECT_NEAR(cards::fill_colour_at(glow, 0).g, raster::rgb_linear(0xFFE7DA).g, 1e-6);
  const cards::BadgeFill solid{BodyFill::Solid, 0x336699, 128};
  EXPECT_NEAR(cards::fill_colour_at(solid, 0.5f).a, 128.0f / 255, 1e-6);
}

TEST_F(BadgeTest, HaloedStepBadge) {
  CardCanvas c(80, 80);
  cards::haloed_number_badge(*fonts_, c, {40, 40}, 2, 7);
  write_golden("step-badge.png", c);
  // Paper ring between the badge (radius 23) and the halo's edge (radius 27).
  const CardPixel ring = c.at(40, 40 - 25);
  EXPECT_NEAR(ring.r, raster::rgb_linear(0xF7F5F2).r, 1e-3);
  EXPECT_FLOAT_EQ(ring.a, 1.0f);
  EXPECT_FLOAT_EQ(c.at(40, 40 - 29).a, 0.0f);
  // The apricot disc gets darker (less green) towards its bottom.
  EXPECT_GT(c.at(40, 40 - 20).g, c.at(40, 40 + 20).g);
  // The number is dark ink in the middle of the disc.
  float darkest = 1;
  // Searches a 20 by 20 window because the strokes' exact pixels depend on the font.
  for (std::uint64_t y = 30; y < 50; ++y)
    for (std::uint64_t x = 30; x < 50; ++x) darkest = std::min(darkest, c.at(x, y).r);
  EXPECT_LT(darkest, 0.1f);
}

TEST_F(BadgeTest, BadInputDrawsNothing) {
  CardCanvas c(20, 20);
  cards::haloed_number_badge(*fonts_, c, {10, 10}, std::nanf(""), 1);
  cards::number_badge(*fonts_, c, {std::nanf(""), 10}, 10, 1, {}, 0);
  cards::number_badge(*fonts_, c, {10, 10}, -4, 1, {}, 0);
  // All three calls share one canvas, so a stray pixel from any of them fails here. This must run
  // before the huge badge, which paints the canvas.
  for (const CardPixel& p : c.pixels) EXPECT_EQ(p.a, 0.0f);
  // A huge badge is clipped to the canvas.
  cards::number_badge(*fonts_, c, {10, 10}, 1e9f, 123, {}, 0xFFFFFF);
  EXPECT_FLOAT_EQ(c.at(0, 0).a, 1.0f);
}

}  // namespace
}  // namespace palvoro
