// The built-in wallpaper library, the desktop picture's place and how light
// a background is.

#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/scene/wallpapers.h"

namespace palvoro {
namespace {

TEST(Wallpapers, TableIdsTitlesColoursAndGroups) {
  const auto all = library::entries();
  ASSERT_EQ(all.size(), 38u);
  std::set<std::string_view> ids;
  for (const auto& e : all) {
    EXPECT_TRUE(ids.insert(e.id).second) << e.id;
    // Our own pictures ship with every entry: WebP pictures, JPEG thumbnails.
    ASSERT_GT(e.picture.size(), 12u) << e.id;
    EXPECT_EQ(std::string(e.picture.begin(), e.picture.begin() + 4), "RIFF") << e.id;
    EXPECT_EQ(std::string(e.picture.begin() + 8, e.picture.begin() + 12), "WEBP") << e.id;
    ASSERT_GT(e.thumbnail.size(), 3u) << e.id;
    EXPECT_EQ(e.thumbnail[0], 0xFF);
    EXPECT_EQ(e.thumbnail[1], 0xD8);
    EXPECT_NE(e.group, 1) << "no picture wallpaper is in the drawn presets' section";
  }
  EXPECT_EQ(all.front().id, "apricot-dunes");
  EXPECT_EQ(all.back().id, "neon-grid");

  struct Case {
    std::string_view id;
    std::string_view title;
    std::uint32_t colour;
    std::uint8_t group;
    bool dark;
  };
  for (const Case& c : {Case{"apricot-dunes", "Vovozez Dunes", 0xd6996a, 0, false},
                        Case{"silk-emerald", "Emerald Silk", 0x0f2c20, 2, true},
                        Case{"night-city", "Night City", 0x547395, 3, true},
                        Case{"shadow-play", "Shadow Play", 0xd9c5a6, 4, false},
                        Case{"nebula-deep", "Deep Space", 0x38435b, 5, true}}) {
    const auto* e = library::find(c.id);
    ASSERT_TRUE(e) << c.id;
    EXPECT_EQ(e->title, c.title);
    EXPECT_EQ(e->colour, c.colour) << c.id;
    EXPECT_EQ(e->group, c.group) << c.id;
    EXPECT_EQ(e->dark, c.dark) << c.id;
    EXPECT_EQ(library::group_of(c.id), c.group);
  }
  // Lookups are exact; other ids are drawn presets.
  EXPECT_FALSE(library::contains("Apricot-Dunes"));
  EXPECT_FALSE(library::contains("stage"));
  EXPECT_EQ(library::group_of("stage"), 0);
  EXPECT_EQ(library::group_of("aurora"), 1);
  EXPECT_EQ(library::group_of(""), 1);
}

TEST(Wallpapers, BackgroundLightness) {
  auto solid = [](Color c) { return Background{Background::Solid{c}}; };
  EXPECT_NEAR(background::lightness(solid(Color::rgba(1, 1, 1))), 1, 1e-9);
  EXPECT_NEAR(background::lightness(solid(Color::rgba(0, 0, 0))), 0, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::LinearGradient{Color::rgba(0, 0, 0), Color::rgba(1, 1, 1), 0}}),
              0.5, 1e-9);
  Background::Gradient stops;
  stops.stops = {{Color::rgba(1, 1, 1), 0}, {Color::rgba(1, 1, 1), 0.5f}, {Color::rgba(0, 0, 0), 1}};
  EXPECT_NEAR(background::lightness(Background{stops}), 2.0 / 3, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::Gradient{}}), 0.2, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::Image{"a.png"}}), 0.2, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::Wallpaper{"apricot-dunes"}}), 0.2, 1e-9);
  EXPECT_NEAR(background::lightness(Background{Background::System{}}), 0.2, 1e-9);
  // Mid grey (sRGB 0.5) lies a little above the middle once raised to 1 / 2.2.
  EXPECT_NEAR(background::lightness(solid(Color::rgba(0.5f, 0.5f, 0.5f))), std::pow(0.21404, 1 / 2.2), 1e-4);
}

class DesktopPictureTest : public test::TempDirTest {};

TEST_F(DesktopPictureTest, FoundUnderAppDataOnlyWhenTheFileExists) {
  {
    test::ScopedEnv unset("APPDATA", std::nullopt);
    EXPECT_FALSE(desktop_picture::path());
  }
  test::ScopedEnv env("APPDATA", dir().string());
  EXPECT_FALSE(desktop_picture::path());
  const auto file = dir() / "Microsoft" / "Windows" / "Themes" / "TranscodedWallpaper";
  std::filesystem::create_directories(file.parent_path());
  test::write_text(file, "picture");
  EXPECT_EQ(desktop_picture::path(), file);
}

}  // namespace
}  // namespace palvoro
