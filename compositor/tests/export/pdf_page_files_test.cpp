// A drawn PDF page as a PNG file and as a still movie, judged by the picture
// decoder and by ffprobe.

#include "compositor/src/export/pdf_page_files.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/pictures/images.h"
#include "compositor/testing/export_fixture.h"

namespace palvoro::pdf {
namespace {

// Fills the whole page with one opaque colour. The three colour values differ from each other, so
// a swapped channel order would show up in the comparison after decoding.
RgbaPicture page(std::uint32_t w, std::uint32_t h) {
  RgbaPicture p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
    p.pixels[i] = 30, p.pixels[i + 1] = 120, p.pixels[i + 2] = 220, p.pixels[i + 3] = 255;
  }
  return p;
}

TEST(PdfPageFiles, PngAndStillMovies) {
  test::TempDir dir;
  const auto png = dir.path() / "page.png";
  ASSERT_TRUE(save_page_png(page(40, 30), png));
  auto back = images::load_picture(png);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(std::tuple(back->width, back->height, back->pixels[0], back->pixels[1], back->pixels[2]),
            std::tuple(40u, 30u, std::uint8_t{30}, std::uint8_t{120}, std::uint8_t{220}));

  struct Case {
    std::uint32_t w, h;
    double seconds;
    const char* size;
    const char* frames;
  };
  // The 17 × 17 page comes out as 16 × 16, each odd side losing one pixel, and one second gives 30
  // frames. A length of zero still yields a movie of one frame.
  for (const Case& c : {Case{17, 17, 1.0, "16,16\n", "30\n"}, Case{64, 48, 0.0, "64,48\n", "1\n"}}) {
    SCOPED_TRACE(c.size);
    const auto movie = dir.path() / "page.mp4";
    // Both cases write to the same path, so the second must replace the first movie or ffprobe
    // would still report 16,16.
    ASSERT_TRUE(write_page_movie(page(c.w, c.h), movie, c.seconds));
    const std::string q = "'" + movie.string() + "' ";
    EXPECT_EQ(test::run_command("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + q), c.size);
    EXPECT_EQ(test::run_command("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + q),
              c.frames);
  }
  // One short side is enough for a refusal: 15 fails beside a height of 100, while 17 passed
  // above. The refusal must leave no file behind.
  auto small = write_page_movie(page(15, 100), dir.path() / "small.mp4", 1);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().to_string(), "the page is too small");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "small.mp4"));
}

}  // namespace
}  // namespace palvoro::pdf
