#include "compositor/src/cards/preview.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

class LookPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "Figtree-ExtraBold.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    fonts_ = card_fonts::create();
  }
  TileImage tile(CalloutLook look, bool dark = false, bool numbered = false) {
    LookSettings s;
    s.look = look;
    s.dark = dark;
    s.numbered = numbered;
    return cards::render_look_preview(*fonts_, s, 176, 116);
  }
  static std::array<int, 3> px(const TileImage& t, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &t.rgba[(std::size_t(y) * t.width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  std::unique_ptr<text::FontSystem> fonts_;
};

TEST_F(LookPreviewTest, TilesShowTheLookOnAMockPage) {
  LookSettings s;
  const TileImage small = cards::render_look_preview(*fonts_, s, 4, 4);
  EXPECT_EQ(small.width, 8u);
  EXPECT_EQ(small.rgba.size(), 8u * 8 * 4);

  // The label tile: the page, the button under the card's spot, all opaque.
  const TileImage label = tile(CalloutLook::Label);
  if (const char* dir = std::getenv("PALVORO_GOLDEN_DIR")) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = 176, img.height = 116, img.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&img, (std::string(dir) + "/tile_label.png").c_str(), 0, label.rgba.data(), 0, nullptr);
  }
  EXPECT_EQ(px(label, 1, 1), (std::array<int, 3>{0xE9, 0xE6, 0xE1}));  // backdrop
  EXPECT_EQ(px(label, 88, 33), (std::array<int, 3>{0x3F, 0x5B, 0xD8}));  // the button's middle
  for (std::size_t q = 3; q < label.rgba.size(); q += 4) ASSERT_EQ(label.rgba[q], 255);

  // The banner has no button: its middle row stays page white; its card sits low left.
  const TileImage banner = tile(CalloutLook::Banner);
  EXPECT_EQ(px(banner, 88, 33), (std::array<int, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_NE(px(banner, 20, 100), px(label, 20, 100));

  // The spotlight darkens the page away from its spot.
  const TileImage spot = tile(CalloutLook::Spotlight);
  EXPECT_NEAR(px(spot, 10, 60)[0], 179, 2);  // white x 0.45 in linear light

  // Dark tiles take the dark page.
  EXPECT_EQ(px(tile(CalloutLook::Ring, true), 1, 1), (std::array<int, 3>{0x16, 0x17, 0x1B}));

  if (const char* dir = std::getenv("PALVORO_GOLDEN_DIR")) {
    // All looks in a sheet of 6 × 6 tiles: light, then dark and numbered.
    const std::uint32_t cols = 6, rows = 6, w = 176, h = 116;
    std::vector<std::uint8_t> sheet(std::size_t(cols * w) * rows * h * 4, 0);
    for (int i = 0; i < 34; ++i) {
      const TileImage t = tile(CalloutLook(i % 17), i >= 17, i >= 17);
      const std::uint32_t cx = std::uint32_t(i) % cols, cy = std::uint32_t(i) / cols;
      for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(&t.rgba[std::size_t(y) * w * 4], w * 4,
                    &sheet[((std::size_t(cy) * h + y) * cols * w + std::size_t(cx) * w) * 4]);
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = cols * w, img.height = rows * h, img.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&img, (std::string(dir) + "/look_tiles.png").c_str(), 0, sheet.data(), 0, nullptr);
  }
}

}  // namespace
}  // namespace palvoro
