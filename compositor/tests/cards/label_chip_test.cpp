/*
 * Checks the picture of a label chip, a pill with a kind text and an optional element text, for
 * size, box, shadow and behaviour on bad input. The expected widths are measured with the same
 * font system the chip is drawn with, and the chip's margins and padding are then added by hand.
 * Opacity is checked by reading single alpha bytes from the finished image.
 */
#include "compositor/src/cards/label_chip.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "compositor/src/cards/card_text.h"
#include "compositor/src/text/fonts.h"

namespace palvoro {
namespace {

const cards::ChipColours kColours{{0.02f, 0.02f, 0.02f, 1}, {1, 1, 1, 1}, {1, 0.4f, 0.2f, 1}};

class LabelChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Regular.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    fonts_ = card_fonts::create();
  }
  // Measures the kind text as the chip sets it. Size, weight and monospace must match the chip's
  // own style, or the expected widths below no longer agree with it.
  float kind_width(std::string_view s, float scale) {
    CardTextStyle st;
    st.size = 6.9f * scale;
    st.line_height = 1.0f;
    st.weight = 500;
    st.monospace = true;
    return raster::measure_text(*fonts_, s, st).first;
  }
  // The element text is set larger and bolder than the kind text, and not in monospace, so it
  // needs its own measure.
  float element_width(std::string_view s, float scale) {
    CardTextStyle st;
    st.size = 7.9f * scale;
    st.line_height = 1.0f;
    st.weight = 600;
    return raster::measure_text(*fonts_, s, st).first;
  }
  // Pixels are four bytes each in rows without padding, with alpha last. The caller must keep x
  // and y inside the image.
  static int alpha_at(const CardImage& im, std::uint64_t x, std::uint64_t y) {
    return im.pixels[(y * im.width + x) * 4 + 3];
  }
  std::unique_ptr<text::FontSystem> fonts_;
};

// Writes a PNG to look at, and only when PALVORO_GOLDEN_DIR is set; no test compares against it. A
// row stride of 0 tells libpng that the rows are tightly packed.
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

TEST_F(LabelChipTest, SizeAndBoxFollowTheTexts) {
  const float w = kind_width("CLICK", 1);
  ASSERT_GT(w, 10);
  const CardImage kind_only = cards::render_label_chip(*fonts_, "CLICK", std::nullopt, 1, kColours);
  // 34 is a 12 px margin on both sides plus 10 px of padding in the pill, and the sum is rounded
  // up to whole pixels. The height is 12 + 16 + 12 = 40.
  EXPECT_EQ(kind_only.width, std::uint64_t(std::ceil(34 + w)));
  EXPECT_EQ(kind_only.height, 40u);
  EXPECT_FLOAT_EQ(kind_only.box.x, 12);
  EXPECT_FLOAT_EQ(kind_only.box.y, 12);
  EXPECT_NEAR(kind_only.box.w, 10 + w, 1e-4);
  EXPECT_FLOAT_EQ(kind_only.box.h, 16);
  EXPECT_FLOAT_EQ(kind_only.origin.x, 12);
  EXPECT_EQ(kind_only.pixels.size(), kind_only.width * kind_only.height * 4);

  const float e = element_width("Save button", 1);
  const CardImage both = cards::render_label_chip(*fonts_, "CLICK", "Save button", 1, kColours);
  // The element text adds its own width and a gap of 4.5, and the height stays the same.
  EXPECT_NEAR(both.box.w, kind_only.box.w + e + 4.5f, 1e-3);
  EXPECT_EQ(both.height, 40u);
  write_golden("label-chip-x4.png", cards::render_label_chip(*fonts_, "CLICK", "Save button", 4, kColours));

  // At twice the scale every measure doubles (text widths with the size).
  const CardImage big = cards::render_label_chip(*fonts_, "CLICK", std::nullopt, 2, kColours);
  EXPECT_EQ(big.height, 80u);
  EXPECT_FLOAT_EQ(big.box.x, 24);
  EXPECT_NEAR(big.box.w, 20 + kind_width("CLICK", 2), 1e-3);
}

TEST_F(LabelChipTest, PillIsOpaqueWithAShadowBelowAndClearCorners) {
  const CardImage im = cards::render_label_chip(*fonts_, "R-CLICK", std::nullopt, 2, kColours);
  const auto right = std::uint64_t(im.box.x + im.box.w);
  // Inside the pill, left of the text.
  EXPECT_EQ(alpha_at(im, 24 + 3, 24 + 16), 255);
  // The shadow shows just under the pill's bottom edge, fainter further down.
  const int near = alpha_at(im, im.width / 2, 24 + 32 + 2);
  const int far = alpha_at(im, im.width / 2, 24 + 32 + 14);
  EXPECT_GT(near, 10);
  EXPECT_LT(far, near);
  // Outside the rounded corner and the image's corners: nothing.
  EXPECT_EQ(alpha_at(im, 0, 0), 0);
  // This is the corner of the pill's box, which the rounding cuts away. Shadow may still show
  // there, so the test only asks for less than half opacity.
  EXPECT_LT(alpha_at(im, 24, 24), 128);
  EXPECT_EQ(alpha_at(im, im.width - 1, 0), 0);
  EXPECT_GT(right, 24u);
}

TEST_F(LabelChipTest, BadInputStillGivesAChip) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // No such scale may reach the sizes: the image keeps at least one pixel, the buffer matches its
  // dimensions and the box stays finite.
  for (float s : {nan, 0.0f, -3.0f, std::numeric_limits<float>::infinity()}) {
    const CardImage im = cards::render_label_chip(*fonts_, "CLICK", "x", s, kColours);
    EXPECT_GE(im.width, 1u);
    EXPECT_GE(im.height, 1u);
    EXPECT_EQ(im.pixels.size(), im.width * im.height * 4);
    EXPECT_TRUE(std::isfinite(im.box.w));
  }
  // Without text only the padding of 10 is left, so the image is 12 + 10 + 12 = 34 wide.
  const CardImage empty = cards::render_label_chip(*fonts_, "", std::nullopt, 1, kColours);
  EXPECT_FLOAT_EQ(empty.box.w, 10);
  EXPECT_EQ(empty.width, 34u);
}

}  // namespace
}  // namespace palvoro
