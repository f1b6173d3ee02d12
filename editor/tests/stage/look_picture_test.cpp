// The project's look picture: its sizes and time as tables, and both files
// written for a real recording under their partial names and renamed.

#include "editor/src/stage/look_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/testing/testing.h"
#include "compositor/src/pictures/images.h"
#include "compositor/testing/scene_recording.h"
#include "project/src/document.h"

namespace palvoro::preview_picture {
namespace {

namespace fs = std::filesystem;

TEST(LookPicture, SizesAndTime) {
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  // The picture fits within 1280 by 800 with its shape kept: 1080 by 1920 is limited by height,
  // 800 / 1920 × 1080 = 450. No side goes below 2, so a height of 0 still gives a size that can be
  // drawn.
  const std::pair<Size, Size> sizes[] = {
      {{1920, 1080}, {1280, 720}}, {{1080, 1920}, {450, 800}}, {{1000, 1000}, {800, 800}},
      {{1440, 900}, {1280, 800}},  {{1000, 0}, {1280, 2}},    {{3, 1000}, {2, 800}},
  };
  for (const auto& [out, want] : sizes) EXPECT_EQ(picture_size(out.first, out.second), want) << out.first << "×" << out.second;
  EXPECT_DOUBLE_EQ(picture_time(5), 1.5);
  // 5 gives 1.5, or 30 percent; the same share of 60 would be 18, so a cap of 4 applies.
  EXPECT_DOUBLE_EQ(picture_time(60), 4);
  // The longer side becomes 512: 1280 × 0.4 = 512 and 720 × 0.4 = 288.
  EXPECT_EQ(thumbnail_size(1280, 720), (Size{512, 288}));
  EXPECT_EQ(thumbnail_size(450, 800), (Size{288, 512}));

  Schedule s;
  EXPECT_TRUE(s.should_start("/a", 0, true, false));
  EXPECT_FALSE(s.should_start("/a", 0, false, false)) << "the preference is off";
  s.last_folder = "/a";
  s.last_start_s = 10;
  // The last start was at 10, so 70 is exactly 60 seconds later and still too soon; 70.5 is past
  // it. The wait holds for the same folder only, which is why "/b" may start at 11.
  EXPECT_FALSE(s.should_start("/a", 70, true, false));
  EXPECT_TRUE(s.should_start("/a", 70.5, true, false));
  EXPECT_TRUE(s.should_start("/b", 11, true, false));
  EXPECT_FALSE(s.should_start("/b", 11, true, true)) << "one runs";
}

TEST(LookPicture, ABareRecordingAndAProjectGetBothFiles) {
  test::TempDir dir{"look-picture"};
  ASSERT_TRUE(test::write_scene_recording(dir.path() / "Recording", 320, 180, 30, 60));
  for (const fs::path& folder : {dir.path() / "Recording", dir.path() / "Demo.palvoro"}) {
    if (folder.filename() == "Demo.palvoro") {
      Project p = Project::create(dir.path() / "Recording", 2000, {});
      ASSERT_TRUE(Project::save(p, folder));
    }
    auto written = write(folder);
    // A machine without a usable GPU skips the test; any other error goes on to fail at the
    // assertion below.
    if (!written && written.error().to_string().find("GPU") != std::string::npos)
      GTEST_SKIP() << "the GPU layer cannot start here: " << written.error().to_string();
    ASSERT_TRUE(written) << written.error().to_string();
    // PALVORO_LOOK_SHOT names a file for a copy of the picture, to look at.
    if (const char* shot = std::getenv("PALVORO_LOOK_SHOT"))
      fs::copy_file(folder / "QuickLook" / "Preview.png", shot, fs::copy_options::overwrite_existing);
    auto preview = images::load_picture(folder / "QuickLook" / "Preview.png");
    ASSERT_TRUE(preview) << preview.error().to_string();
    // The recording itself is just 320 by 180, yet the picture has the full size.
    EXPECT_EQ(preview->width, 1280u);  // the default look is 16:9
    EXPECT_EQ(preview->height, 720u);
    auto thumb = images::load_picture(folder / "QuickLook" / "Thumbnail.png");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 512u);
    EXPECT_EQ(thumb->height, 288u);
    // Any other name here would be a partial file that was not renamed.
    for (const auto& e : fs::directory_iterator(folder / "QuickLook"))
      EXPECT_TRUE(e.path().filename() == "Preview.png" || e.path().filename() == "Thumbnail.png") << e.path();
  }
}

TEST(LookPicture, AFolderThatCannotHoldThePictureIsAnError) {
  test::TempDir dir{"look-picture-bad"};
  ASSERT_TRUE(test::write_scene_recording(dir.path(), 320, 180, 30, 10));
  { std::ofstream(dir.path() / "QuickLook") << "a file in the folder's place"; }
  // The plain file takes the name the folder needs. Its stream was closed by the inner braces, so
  // it is on disk before write() runs, and the failure must leave no partial picture behind.
  EXPECT_FALSE(write(dir.path()));
  EXPECT_FALSE(fs::exists(dir.path() / ".Preview.png.partial.png"));
}

}  // namespace
}  // namespace palvoro::preview_picture
