/*
 * Builds small picture files with the pf encoders, writes them into a temporary directory and
 * checks what the images functions say about them. The same file usually goes to load_picture,
 * picture_size and is_readable_picture, so that the decoded picture, the size read on its own and
 * the quick check are held to the same facts. Bytes already in memory go to decode_with_fallback,
 * which has its own size cap. patched_gif makes GIFs whose declared sizes do not match their data.
 * The last test needs no files: it calls picture::oriented and picture::resized on pictures of two
 * pixels.
 */
#include "compositor/src/pictures/images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/testing/testing.h"
#include "compositor/tests/pictures/picture_files.h"

namespace palvoro {
namespace {

using test::TempDirTest;
namespace pf = test::pictures;

class Images : public TempDirTest {};

TEST_F(Images, EveryBuiltInFormatDecodesToUprightRgbaByItsSignature) {
  const RgbaPicture src = pf::gradient(6, 4);
  // The tolerance is the most pf::max_diff may report. JPEG is lossy and gets 64; the others must
  // come back exactly. GIF can too, since 6 x 4 gives at most 24 colours and a palette holds 256.
  // The last case is a PNG under a .jpg name, which decodes only if the content decides and not
  // the extension.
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
  // Orientation 6 is a quarter turn, so the stored 8 x 4 must be reported as 4 x 8. picture_size
  // has to apply the tag as well, or callers would lay out a box that the decoded picture does not
  // fit.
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
  EXPECT_EQ(test::error_text(images::load_picture(path("photo.png"))).rfind(path("photo.png").string() + " isn't an image Palvoro can read", 0), 0u);
  EXPECT_FALSE(images::is_readable_picture(path("photo.png")));
  // A cut PNG still answers readable by its signature but fails to decode.
  const std::string png = pf::png(pf::gradient(32, 32));
  test::write_text(path("cut.png"), png.substr(0, png.size() / 2));
  EXPECT_TRUE(images::is_readable_picture(path("cut.png")));
  EXPECT_FALSE(images::load_picture(path("cut.png")));
  EXPECT_NE(test::error_text(images::load_picture(path("missing.png"))).find("opening "), std::string::npos);
}

TEST_F(Images, BytesGoThroughTheFallbackDecoderWithItsSizeCap) {
  // One long side is enough to reach the cap: 9000 is reduced to 8192, and the height becomes 2 x
  // 8192 / 9000 = 1.8, which rounds back to 2.
  const std::string png = pf::png(pf::gradient(9000, 2));
  // The span only views the string's bytes, so png has to stay alive and unchanged until decoding
  // is over.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  auto pic = images::decode_with_fallback(images::BytesSource{bytes});
  ASSERT_TRUE(pic) << pic.error().to_string();
  EXPECT_EQ(pic->width, 8192u);
  EXPECT_EQ(pic->height, 2u);
  const std::string junk = "junk";
  EXPECT_EQ(test::error_text(images::decode_with_fallback(images::BytesSource{
                {reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()}})).rfind("not an image Palvoro can read", 0),
            0u);
}

// A 2 x 2 GIF from the encoder with the sizes in its screen and first image
// descriptor rewritten, cut `keep` bytes after that descriptor (whole when
// npos). Hostile files are a few bytes away from sound ones.
std::string patched_gif(std::uint16_t screen_w, std::uint16_t screen_h, std::uint16_t frame_w, std::uint16_t frame_h,
                        std::size_t keep = std::string::npos) {
  RgbaPicture red{2, 2, {}};
  for (int i = 0; i < 4; ++i) red.pixels.insert(red.pixels.end(), {255, 0, 0, 255});
  std::string s = pf::gif(red);
  // GIF stores 16-bit numbers low byte first: 60000 is 0xEA60 and is written as 0x60, then 0xEA.
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
  };
  put16(6, screen_w);
  put16(8, screen_h);
  // The signature takes 6 bytes and the screen descriptor 7, hence 13. If the top bit of byte 10
  // is set, a colour table follows with 2^(n+1) entries of 3 bytes, n being the low three bits: n
  // = 0 gives 3 << 1 = 6 bytes, and the next block starts at 19.
  std::size_t at = 13 + ((s[10] & 0x80) ? 3u << ((s[10] & 7) + 1) : 0);
  while (s[at] == '!') {  // extensions before the image
    // Steps over the '!' and the label. What follows is a chain of blocks, each a length byte and
    // that many data bytes, ended by a zero length. The length is read as unsigned because a char
    // of 128 or more could be negative and move the position backwards.
    at += 2;
    while (s[at] != 0) at += std::size_t(std::uint8_t(s[at])) + 1;
    ++at;
  }
  // The patches below are only right if this is an image descriptor. It is an EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(s[at], ',');
  // After the ',' come the left and top offsets, two bytes each, so the width is at 5 and the
  // height at 7. The descriptor is 10 bytes long, which is where `keep` starts to count.
  put16(at + 5, frame_w);
  put16(at + 7, frame_h);
  if (keep != std::string::npos) s.resize(at + 10 + keep);
  return s;
}

TEST_F(Images, HostileGifsAreRefusedWithoutCrashOrHugeAllocation) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // the start of the cause; "ok" when the picture decodes
  };
  const Case cases[] = {
      {"sound", patched_gif(2, 2, 2, 2), "ok"},
      // giflib has no text for this failure.
      {"cut after the image descriptor", patched_gif(2, 2, 2, 2, 0), "GIF: the picture data is damaged"},
      {"cut inside the image data", patched_gif(2, 2, 2, 2, 3), "GIF: "},
      // A small screen does not bound the frame: 60000 x 50000 would take 3 GB.
      {"a frame far larger than its screen", patched_gif(1, 1, 60000, 50000), "Memory limit exceeded"},
      {"a large frame on a large screen", patched_gif(60000, 50000, 60000, 50000), "Memory limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(path("a.gif"), c.bytes);
    auto pic = images::load_picture(path("a.gif"));
    // The same bytes are decoded from the file and from memory, and both routes must give the same
    // outcome and the same start of the cause.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    auto from_bytes = images::decode_with_fallback(images::BytesSource{bytes});
    if (c.error == "ok") {
      ASSERT_TRUE(pic) << pic.error().to_string();
      EXPECT_EQ(pic->width, 2u);
      EXPECT_EQ(pic->pixels[0], 255);
      EXPECT_TRUE(from_bytes);
      continue;
    }
    ASSERT_FALSE(pic);
    EXPECT_EQ(pic.error().cause().rfind(c.error, 0), 0u) << pic.error().to_string();
    ASSERT_FALSE(from_bytes);
    EXPECT_EQ(from_bytes.error().cause().rfind(c.error, 0), 0u) << from_bytes.error().to_string();
  }
}

// A FIFO with no writer would block a plain open for ever: every reader of
// picture files refuses it at once as not a regular file.
TEST_F(Images, FifosAreRefusedWithoutBlocking) {
  // A reader that opened the pipe in the ordinary way would hang this test, not fail it.
  for (const char* name : {"pipe.png", "pipe.svg", "pipe.heic"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
    EXPECT_FALSE(images::is_readable_picture(path(name)));
    EXPECT_FALSE(images::picture_size(path(name)));
    EXPECT_FALSE(images::load_picture(path(name)));
    EXPECT_FALSE(images::decode_with_fallback(images::PathSource{path(name)}));
  }
  auto size = images::picture_size(path("pipe.png"));
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().cause(), "not a regular file");
}

TEST(PictureOps, OrientationTableAndAreaAveraging) {
  // A 2 x 1 picture: red, green.
  RgbaPicture p{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}};
  // Values 5 to 8 swap the sides, so 2 x 1 becomes 1 x 2. first_red is the red channel of the
  // first pixel: 255 if the red pixel comes first, 0 if the green one does. Value 4 mirrors top to
  // bottom, which leaves a single row as it was.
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
  // Colour is weighted by alpha: the white pixel counts fully and the transparent black one not at
  // all, so red stays 255 where a plain mean would give 128. Alpha itself is averaged plainly, 255
  // / 2 = 127.5.
  const RgbaPicture one = picture::resized(q, 1, 1);
  EXPECT_EQ(one.pixels[0], 255);
  EXPECT_NEAR(one.pixels[3], 128, 1);
}

}  // namespace
}  // namespace palvoro
