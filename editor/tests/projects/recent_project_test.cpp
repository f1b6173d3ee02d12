// The other recent project.

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"
#include "editor/src/projects/recent_project.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

TEST(RecentProject, TheFirstExistingFolderThatIsNotTheOpenOne) {
  TempDir dir{"recent"};
  const fs::path a = dir / "A.palvoro", b = dir / "B.palvoro", gone = dir / "Gone.palvoro";
  fs::create_directories(a);
  fs::create_directories(b);
  // It has a project's extension but is a regular file, so the extension alone must not qualify
  // it.
  test::write_text(dir / "file.palvoro", "not a folder");
  const std::vector<fs::path> two{a, b};
  EXPECT_EQ(recent::other_project(two, a), b);
  // The path strings differ, so comparing text would wrongly offer the open project itself.
  EXPECT_EQ(recent::other_project(two, dir / "." / "A.palvoro"), b) << "the same folder spelt otherwise";
  // With no project open, nothing is excluded and the first entry wins.
  EXPECT_EQ(recent::other_project(two, std::nullopt), a);
  const std::vector<fs::path> only_open{a};
  EXPECT_EQ(recent::other_project(only_open, a), std::nullopt);
  // A missing path and a regular file are both passed over before b.
  const std::vector<fs::path> skipped{gone, dir / "file.palvoro", b};
  EXPECT_EQ(recent::other_project(skipped, a), b);
}

}  // namespace
}  // namespace palvoro::test
