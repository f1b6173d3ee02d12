#include "compositor/src/cards/picture_sizes.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <thread>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

void write_png(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 128);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  ASSERT_NE(png_image_write_to_file(&img, p.string().c_str(), 0, px.data(), 0, nullptr), 0);
}

using Size = std::optional<std::pair<double, double>>;

class PictureSizes : public test::TempDirTest {};

// The cache asks the disk at most once a second: a change is seen only after
// that second, and a deleted file is probed again once it returns.
TEST_F(PictureSizes, AnswersFromTheCacheForASecondThenNoticesChanges) {
  const std::filesystem::path p = path("shot.png");
  write_png(p, 4, 3);
  EXPECT_EQ(images::cached_picture_size(p), Size(std::pair(4.0, 3.0)));
  write_png(p, 8, 5);
  EXPECT_EQ(images::cached_picture_size(p), Size(std::pair(4.0, 3.0)));  // not asked again yet
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(images::cached_picture_size(p), Size(std::pair(8.0, 5.0)));

  std::filesystem::remove(p);
  EXPECT_EQ(images::cached_picture_size(p), Size(std::pair(8.0, 5.0)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(images::cached_picture_size(p), std::nullopt);
  write_png(p, 2, 7);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(images::cached_picture_size(p), Size(std::pair(2.0, 7.0)));

  EXPECT_EQ(images::cached_picture_size(path("missing.png")), std::nullopt);
  std::ofstream(path("junk.png")) << "not a picture";
  EXPECT_EQ(images::cached_picture_size(path("junk.png")), std::nullopt);
}

}  // namespace
}  // namespace palvoro
