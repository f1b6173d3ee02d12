/*
 * Checks the size and the pixels of rendered keycap plates. Expected widths are built from
 * measure_text with the same renderer, so they follow the real font instead of fixed numbers.
 * Creating the renderer is done once for the suite, and both tests draw with it.
 */
#include "compositor/src/overlays/keycaps.h"

#include <cmath>

#include <gtest/gtest.h>
#include <png.h>

namespace palvoro {
namespace {

shortcuts::Content keys_of(std::vector<std::string> labels, std::uint32_t count = 1) {
  shortcuts::Content c;
  c.labels = std::move(labels);
  c.count = count;
  return c;
}

class Keycaps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { renderer_ = new OverlayTextRenderer(overlay_fonts::create()); }
  static void TearDownTestSuite() { delete renderer_; }
  static OverlayTextRenderer* renderer_;
};
OverlayTextRenderer* Keycaps::renderer_ = nullptr;

TEST_F(Keycaps, PlateSizesFollowTheItems) {
  OverlayTextRenderer& r = *renderer_;
  // The padding is a fifth of the key size, rounded.
  const float S = 50, pad = 10, gap = 8;
  // A key is as wide as its label plus 0.6 of the key size, but at least square, which is why "C"
  // counts as S below.
  const float ctrl = std::round(std::max(keycaps::measure_text(r, "Ctrl", 0.32f * S) + 0.6f * S, S));
  const float count3 = std::ceil(keycaps::measure_text(r, "\u00D73", 0.352f * S)) + 0.5f * gap;
  struct Case {
    const char* name;
    shortcuts::Content content;
    float plate;
  };
  const Case cases[] = {
      {"Ctrl C", keys_of({"Ctrl", "C"}), ctrl + S + gap + 2 * pad},
      {"count 1 draws no count", keys_of({"C"}, 1), S + 2 * pad},
      {"count 3", keys_of({"C"}, 3), S + count3 + gap + 2 * pad},
      {"no labels", keys_of({}), 2 * pad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeycapImage img = keycaps::render(r, c.content, KeycapTheme::Dark, S);
    EXPECT_FLOAT_EQ(img.plate_width, c.plate);
    EXPECT_FLOAT_EQ(img.plate_height, S + 2 * pad);
    EXPECT_FLOAT_EQ(img.margin, 39);
    // The margin of 39 on both sides makes 78, so the 70 px plate of "C" gives an image 148 wide.
    // The height has 5 px more: 78 + 70 + 5 = 153.
    EXPECT_EQ(img.width, std::uint32_t(std::ceil(78 + c.plate)));
    EXPECT_EQ(img.height, std::uint32_t(std::ceil(78 + 70 + 5)));
  }
  // Size 3 is raised to 8, and the padding is 2, as 0.2 * 8 rounds to.
  EXPECT_FLOAT_EQ(keycaps::render(r, keys_of({"A"}), KeycapTheme::Dark, 3).plate_height, 8 + 2 * 2);
}

TEST_F(Keycaps, PlateShadowAndClearCorners) {
  OverlayTextRenderer& r = *renderer_;
  const KeycapImage img = keycaps::render(r, keys_of({"Ctrl", "Shift", "P"}, 2), KeycapTheme::Dark, 48);
  // Plate middle of the left padding: dark plate, mostly opaque.
  const std::size_t px = std::size_t(img.margin + 3), py = std::size_t(img.margin + img.plate_height / 2);
  const std::uint8_t* p = &img.pixels[(py * img.width + px) * 4];
  EXPECT_GT(p[3], 200);
  EXPECT_LT(p[0], 60);
  // Below the plate: the soft shadow, translucent black.
  const std::size_t sy = std::size_t(img.margin + img.plate_height + 3), sx = img.width / 2;
  const std::uint8_t* s = &img.pixels[(sy * img.width + sx) * 4];
  EXPECT_GT(s[3], 10);
  EXPECT_LT(s[3], 140);
  EXPECT_EQ(s[0], 0);
  // The corner stays clear.
  EXPECT_EQ(img.pixels[3], 0);

  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = img.width;
  out.height = img.height;
  out.format = PNG_FORMAT_RGBA;
  out.flags = PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB;
  // Straight alpha for viewing.
  std::vector<std::uint8_t> straight = img.pixels;
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    const int a = straight[i + 3];
    // The pixels are premultiplied, so colour is divided by alpha: 30 at alpha 128 becomes 59.
    // Alpha 0 must be handled apart to avoid dividing by zero.
    for (int k = 0; k < 3; ++k) straight[i + k] = a ? std::uint8_t(std::min(255, straight[i + k] * 255 / a)) : 0;
  }
  png_image_write_to_file(&out, (::testing::TempDir() + "keycaps.png").c_str(), 0, straight.data(), 0, nullptr);
  shortcuts::Content typed;
  typed.typing = true;
  typed.text = "hello";
  const KeycapImage t = keycaps::render(r, typed, KeycapTheme::Light, 48);
  // Short typed text still gets a minimum width, here 72 + 2 * 10 = 92.
  EXPECT_GE(t.plate_width, 1.5f * 48 + 2 * std::round(0.2f * 48));
}

}  // namespace
}  // namespace palvoro
