// The readable media cache: a changed file is checked again, a vanished
// one reads as unreadable, and the logo and picture answers of one path are
// kept apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "editor/src/agent/readable_media.h"

namespace palvoro::readable_media {
namespace {

namespace fs = std::filesystem;

void write_png(const fs::path& path) {
  const std::vector<std::uint8_t> rgba(8 * 8 * 4, 200);
  auto png = exporting::encode_png(rgba, 8, 8);
  ASSERT_TRUE(png);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

TEST(ReadableMedia, AnswersFollowTheFileOnDisk) {
  test::TempDir dir("readable");
  const fs::path file = dir / "logo.png";
  write_png(file);
  EXPECT_TRUE(media_is_readable(file, Check::Picture));
  EXPECT_TRUE(media_is_readable(file, Check::Logo));

  // Broken bytes under a new time: checked again.
  const auto when = fs::last_write_time(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a picture";
  fs::last_write_time(file, when + std::chrono::seconds(5));
  EXPECT_FALSE(media_is_readable(file, Check::Picture));

  // The same path as a logo keeps its own answer until it is asked.
  write_png(file);
  fs::last_write_time(file, when + std::chrono::seconds(9));
  EXPECT_TRUE(media_is_readable(file, Check::Logo));
  fs::remove(file);
  EXPECT_FALSE(media_is_readable(file, Check::Logo));
  EXPECT_FALSE(media_is_readable(std::nullopt, Check::Picture));
}

}  // namespace
}  // namespace palvoro::readable_media
