// The readable media cache: a changed file is checked again, a vanished
// one reads as unreadable, and the logo and picture answers of one path are
// kept apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "editor/src/agent/readable_media.h"
#include "editor/src/state/editor_state.h"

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

namespace palvoro::readable_media {
namespace {

// A project folder with one good picture; everything else it names is gone.
class MissingMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "assets");
    write_png(dir / "assets" / "good.png");
    s.folder = dir.path();
  }
  std::uint64_t slide(SlideTemplate kind, std::optional<fs::path> image, std::optional<fs::path> after = {},
                      bool placed = true) {
    SlideItem item;
    item.id = ++ids;
    item.template_ = kind;
    item.image = std::move(image);
    item.after_image = std::move(after);
    s.project.slides.push_back(item);
    if (placed) {
      Slice c;
      c.slide = SlideRef{item.id, 2000, false};
      s.project.slices.push_back(c);
    }
    return item.id;
  }

  test::TempDir dir{"missing-media"};
  EditorState s;
  std::uint64_t ids = 0;
};

TEST_F(MissingMedia, EachKindIsListedOnceInItsOrder) {
  EXPECT_TRUE(missing_media(s).empty());
  s.style.background.choice = Background::Image{"assets/gone.png"};
  slide(SlideTemplate::Image, fs::path("assets/gone-1.png"));
  slide(SlideTemplate::TextImage, dir / "gone-2.png");
  slide(SlideTemplate::Image, fs::path("assets/good.png"));
  EXPECT_EQ(missing_media(s), (std::vector<std::string>{"background image", "slide picture"}));

  s.style.audio.music.path = dir / "song.m4a";
  EXPECT_EQ(missing_style_media(s), (std::vector<std::string>{"background image", "music"}));
  // A song is sound: a file that is there counts, whatever it holds.
  std::ofstream(dir / "song.m4a") << "sound";
  EXPECT_EQ(missing_style_media(s), (std::vector<std::string>{"background image"}));

  EXPECT_EQ(missing_media_warnings(s).front(), "The background image file is missing, so the export leaves it out");
}

TEST_F(MissingMedia, OnlySlidesOnTheTimelineAndTheirOwnPicturesCount) {
  slide(SlideTemplate::Image, fs::path("assets/gone.png"), {}, false);  // not on the timeline
  slide(SlideTemplate::Title, fs::path("assets/gone.png"));             // shows no picture
  EXPECT_TRUE(missing_media(s).empty());
  slide(SlideTemplate::BeforeAfter, fs::path("assets/good.png"), fs::path("assets/after.png"));
  EXPECT_EQ(missing_media(s), (std::vector<std::string>{"After picture"}));

  // Without a project folder a relative path is taken as given (from the
  // working folder, where there is no such picture).
  s.folder.reset();
  EXPECT_EQ(in_project(s, "assets/good.png"), fs::path("assets/good.png"));
  EXPECT_EQ(missing_media(s), (std::vector<std::string>{"slide picture", "After picture"}));
}

}  // namespace
}  // namespace palvoro::readable_media
