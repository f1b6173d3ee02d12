/*
 * Pins down how a settings value keeps its lists of recent paths, agent projects and area presets
 * when a path is renamed or an area is remembered. Tests start from the defaults and compare whole
 * lists where order matters. The area tests build up state call by call, so an expected name
 * depends on the calls before it.
 */
#include <gtest/gtest.h>

#include "app/src/settings/settings.h"
#include "base/testing/testing.h"

namespace palvoro::settings {
namespace {

using Paths = std::vector<std::filesystem::path>;

struct RenameCase {
  const char* name;
  Paths recent;
  const char* from;
  const char* to;
  Paths expected;
};

TEST(SettingsListUpkeep, RenamePathKeepsRecentInOrder) {
  // The new path ends up once, at the earlier of the two positions: renaming /a to /b in /a, /c,
  // /b gives /b, /c. With neither listed it goes to the front, and a full list of ten then loses
  // /10.
  const RenameCase cases[] = {
      {"in neither list", {"/a", "/c"}, "/x", "/y", {"/y", "/a", "/c"}},
      {"new path listed first", {"/b", "/a", "/c"}, "/a", "/b", {"/b", "/c"}},
      {"new path listed later", {"/a", "/c", "/b"}, "/a", "/b", {"/b", "/c"}},
      {"renamed in place", {"/c", "/a", "/d"}, "/a", "/z", {"/c", "/z", "/d"}},
      {"trailing and repeated separators", {"/c", "/p//a/"}, "/p/a", "/q", {"/c", "/q"}},
      {"letter case counts", {"/A"}, "/a", "/b", {"/b", "/A"}},
      {"pushed onto a full list",
       {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"},
       "/x",
       "/y",
       {"/y", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"}},
  };
  test::for_each_case(cases, [](const RenameCase& c) {
    Settings s = Settings::defaults();
    s.recent = c.recent;
    s.rename_path(c.from, c.to);
    EXPECT_EQ(s.recent, c.expected);
  });
}

TEST(SettingsListUpkeep, RenamePathMovesEveryAgentProject) {
  Settings s = Settings::defaults();
  s.recent = {"/other"};
  // "/old/" has to match "/old" despite its trailing separator, and comes out as plain "/new".
  s.agent_projects = {{"/old", "codex"}, {"/keep", "claude"}, {"/old/", "cursor"}};
  s.rename_path("/old", "/new");
  EXPECT_EQ(s.agent_projects, (std::vector<AgentProject>{{"/new", "codex"}, {"/keep", "claude"}, {"/new", "cursor"}}));
  EXPECT_EQ(s.recent, (Paths{"/new", "/other"}));
}

TEST(SettingsListUpkeep, RememberAreaNamesAndReusesPresets) {
  Settings s = Settings::defaults();
  const Rect r{0, 0, 1280, 720};
  EXPECT_EQ(s.remember_area(r, 1), "1280 \u00d7 720");
  EXPECT_EQ(s.remember_area(r, 1), "1280 \u00d7 720");
  EXPECT_EQ(s.area_presets.size(), 1u);
  // Reuse needs the same rectangle and the same display; otherwise an equal size takes the next
  // free number.
  EXPECT_EQ(s.remember_area(r, 2), "1280 \u00d7 720 (2)");
  EXPECT_EQ(s.remember_area(r, std::nullopt), "1280 \u00d7 720 (3)");
  EXPECT_EQ(s.remember_area({5, 5, 1280, 720}, 1), "1280 \u00d7 720 (4)");
  EXPECT_EQ(s.area_presets.size(), 4u);
  EXPECT_EQ(s.area_presets.back().display_id, 1u);
  // Names round to whole numbers with halves going up, so 2.5 gives 3, where rounding to even
  // would give 2.
  EXPECT_EQ(s.remember_area({0, 0, 1280.5, 720.4}, 1), "1281 \u00d7 720");
  EXPECT_EQ(s.remember_area({0, 0, 2.5, 99.49}, 1), "3 \u00d7 99");
}

TEST(SettingsListUpkeep, RememberAreaDropsTheOldestOfTwentyFour) {
  Settings s = Settings::defaults();
  // The x value records insertion order, so a front x of 1 later proves that entry 0 was dropped.
  for (int i = 0; i < 24; ++i) s.remember_area({static_cast<double>(i), 0, 100, 100}, 1);
  ASSERT_EQ(s.area_presets.size(), 24u);
  EXPECT_EQ(s.area_presets.front().rect.x, 0);
  s.remember_area({0, 0, 640, 480}, 1);
  ASSERT_EQ(s.area_presets.size(), 24u);
  EXPECT_EQ(s.area_presets.front().rect.x, 1);
  EXPECT_EQ(s.area_presets.back().name, "640 \u00d7 480");
}

}  // namespace
}  // namespace palvoro::settings
