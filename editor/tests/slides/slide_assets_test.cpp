// Slide pictures kept by a project: a path inside the project stays where it
// is, one that only looks inside (through "..") or lies outside is copied in
// under a free name, and an identical copy is reused.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/state/media.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

TEST(SlidePicturePath, InsideKeepsItsPlaceAndEverythingElseIsCopiedIn) {
  test::TempDir dir{"slide-assets"};
  const fs::path project = dir.path() / "demo.palvoro";
  fs::create_directories(project / "assets" / "slides");
  fs::create_directories(dir.path() / "outside");
  test::write_text(project / "assets" / "logo.png", "inside");
  test::write_text(dir.path() / "outside" / "logo.png", "outside");
  test::write_text(project / "assets" / "slides" / "logo.png", "an older picture");

  struct Case {
    fs::path picture;
    fs::path kept;  // relative to the project
  } cases[] = {
      {project / "assets" / "logo.png", "assets/logo.png"},
      {project / "assets" / ".." / "assets" / "logo.png", "assets/logo.png"},
      // Looks inside but climbs out: copied in, never referenced outside.
      {project / "assets" / ".." / ".." / "outside" / "logo.png", "assets/slides/logo 2.png"},
      {dir.path() / "outside" / "logo.png", "assets/slides/logo 2.png"},  // the same bytes: reused
  };
  for (const auto& c : cases) {
    auto kept = assets::slide_picture_path(c.picture, project);
    ASSERT_TRUE(kept) << c.picture << ": " << kept.error().to_string();
    EXPECT_EQ(*kept, c.kept) << c.picture;
    EXPECT_FALSE(paths::climbs_out(*kept)) << c.picture;
  }
  EXPECT_EQ(test::read_text(project / "assets" / "slides" / "logo.png"), "an older picture") << "never overwritten";
  EXPECT_FALSE(assets::slide_picture_path(dir.path() / "missing.png", project));
}

}  // namespace
}  // namespace palvoro
