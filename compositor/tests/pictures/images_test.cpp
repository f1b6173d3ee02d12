#include "compositor/src/pictures/images.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/tests/pictures/picture_files.h"

namespace palvoro {
namespace {

using test::TempDirTest;
namespace pf = test::pictures;

class Images : public TempDirTest {};

TEST_F(Images, EveryBuiltInFormatDecodesToUprightRgbaByItsSignature) {
  const RgbaPicture src = pf::gradient(6, 4);
  struct Case {
    const char* file;
    std::string bytes;
    int tolerance;
  };
  const Case cases[] = {
      {"a.png", pf::png(src), 0},     {"a.jpg", pf::jpeg(src), 64},  {"a.webp", pf::webp_lossless(src), 0},
      {"a.tif", pf::tiff(src), 0},    {"a.bmp", pf::bmp(src), 0},    {"a.gif", pf::gif(src), 0},
      {"png-named.jpg", pf::png(src), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::write_text(path(c.file), c.bytes);
    auto pic = images::load_picture(path(c.file));
    ASSERT_TRUE(pic) << pic.error().to_string();
    ASSERT_EQ(pic->width, 6u);
    ASSERT_EQ(pic->height, 4u);
    EXPECT_LE(pf::max_diff(*pic, src), c.tolerance);
    EXPECT_TRUE(images::is_readable_picture(path(c.file)));
    auto size = images::picture_size(path(c.file));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->first, 6u);
  }
}

TEST_F(Images, ExifOrientationTurnsThePictureAndTheReportedSize) {
  const RgbaPicture src = pf::gradient(8, 4);
  test::write_text(path("turned.jpg"), pf::jpeg(src, /*orientation=*/6));
  auto size = images::picture_size(path("turned.jpg"));
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (std::pair<std::uint32_t, std::uint32_t>{4, 8}));
  auto pic = images::load_picture(path("turned.jpg"));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 4u);
  EXPECT_EQ(pic->height, 8u);
  // 90 degrees clockwise: the stored top-left pixel ends at the top right.
  EXPECT_LE(pf::max_diff(*pic, picture::oriented(src, 6)), 64);
}

TEST_F(Images, ErrorsAndUnreadableFiles) {
  EXPECT_EQ(test::error_text(images::load_picture("")), "no image file");
  EXPECT_FALSE(images::is_readable_picture(""));
  EXPECT_FALSE(images::is_readable_picture(dir()));
  test::write_text(path("photo.png"), "not a picture at all");
  EXPECT_EQ(test::error_text(images::load_picture(path("photo.png"))).rfind(path("photo.png").string() + " isn't an image Windows can read", 0), 0u);
  EXPECT_FALSE(images::is_readable_picture(path("photo.png")));
  // A cut PNG still answers readable by its signature but fails to decode.
  const std::string png = pf::png(pf::gradient(32, 32));
  test::write_text(path("cut.png"), png.substr(0, png.size() / 2));
  EXPECT_TRUE(images::is_readable_picture(path("cut.png")));
  EXPECT_FALSE(images::load_picture(path("cut.png")));
  EXPECT_NE(test::error_text(images::load_picture(path("missing.png"))).find("opening "), std::string::npos);
}

TEST_F(Images, BytesGoThroughTheSystemDecoderWithItsSizeCap) {
  const std::string png = pf::png(pf::gradient(9000, 2));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  auto pic = images::decode_with_wic(images::BytesSource{bytes});
  ASSERT_TRUE(pic) << pic.error().to_string();
  EXPECT_EQ(pic->width, 8192u);
  EXPECT_EQ(pic->height, 2u);
  const std::string junk = "junk";
  EXPECT_EQ(test::error_text(images::decode_with_wic(images::BytesSource{
                {reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()}})).rfind("not an image Windows can read", 0),
            0u);
}

TEST(PictureOps, OrientationTableAndAreaAveraging) {
  // A 2 x 1 picture: red, green.
  RgbaPicture p{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}};
  struct Case {
    int o;
    std::uint32_t w, h;
    std::uint8_t first_red;
  };
  for (const Case& c : {Case{1, 2, 1, 255}, Case{2, 2, 1, 0}, Case{3, 2, 1, 0}, Case{4, 2, 1, 255},
                        Case{5, 1, 2, 255}, Case{6, 1, 2, 255}, Case{7, 1, 2, 0}, Case{8, 1, 2, 0}}) {
    SCOPED_TRACE(c.o);
    const RgbaPicture r = picture::oriented(p, c.o);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
    EXPECT_EQ(r.pixels[0], c.first_red);
  }
  // Averaging ignores the colour of transparent pixels.
  RgbaPicture q{2, 1, {255, 255, 255, 255, 0, 0, 0, 0}};
  const RgbaPicture one = picture::resized(q, 1, 1);
  EXPECT_EQ(one.pixels[0], 255);
  EXPECT_NEAR(one.pixels[3], 128, 1);
}

}  // namespace
}  // namespace palvoro
