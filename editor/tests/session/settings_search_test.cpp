/*
 * Checks the settings rows offered in the command palette. Registering turns the table's rows into
 * entries whose ids carry the row number, and filtering by everyday words must put the right row
 * first. In the other direction, row_of turns an id back into an index into the same table, so the
 * order of the rows ties both halves together.
 */
#include <gtest/gtest.h>

#include "editor/src/session/settings_search.h"

namespace palvoro {
namespace {

namespace palette = ui_kit::command_palette;

TEST(SettingsSearch, EveryRowIsAPaletteEntryFoundByItsWords) {
  palette::CommandPalette p = palette::make();
  settings_search::register_entries(p);
  ASSERT_EQ(p.entries.size(), 68u);
  EXPECT_EQ(p.entries[39].id, "setting:39");
  EXPECT_EQ(p.entries[39].group, std::optional<std::string>("Settings"));
  struct Case {
    const char* query;
    const char* title;
    const char* place;
  };
  const Case cases[] = {
      {"denoise", "Remove background noise", "Sound"},
      {"fps", "Frame rate", "Frame · More settings"},
      {"picture in picture", "Camera layout", "Camera"},
      {"subtitles", "Captions", "Words"},
      {"caption font", "Caption font and colours", "Words · Caption style"},
      {"webcam off", "Hide the camera everywhere", "Camera · More settings"},
      {"stiffness", "Zoom spring", "Zoom · More settings"},
  };
  for (const auto& c : cases) {
    const auto found = palette::filter(c.query, p.entries);
    ASSERT_FALSE(found.empty()) << c.query;
    // A result holds an index into the entries, and the first result is the best match.
    const auto& e = p.entries[found.front().entry];
    EXPECT_EQ(e.title, c.title) << c.query;
    EXPECT_EQ(e.hint, std::optional<std::string>(c.place)) << c.query;
  }
  EXPECT_EQ(settings_search::table()[39].label, "Timeline");
  EXPECT_EQ(InspectorSection::get(42).name, "Callouts");
  for (const SettingEntry& row : settings_search::table()) {
    EXPECT_GE(row.keywords.size(), 1u) << row.title;
    EXPECT_LE(row.keywords.size(), 16u) << row.title;
  }
}

TEST(SettingsSearch, OnlyAnIdOfAnEntryNamesOne) {
  // One plus sign is allowed, and 67 is the last of 68 rows. The longest number is 2^64 + 5, which
  // would pass for row 5 if overflow wrapped around.
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"setting:0", 0},
      {"setting:5", 5},
      {"setting:+5", 5},
      {"setting:67", 67},
      {"setting:68", std::nullopt},
      {"setting:", std::nullopt},
      {"setting:+", std::nullopt},
      {"setting:-1", std::nullopt},
      {"setting:++5", std::nullopt},
      {"setting:5a", std::nullopt},
      {"setting: 5", std::nullopt},
      {"setting:18446744073709551621", std::nullopt},
      {"Setting:5", std::nullopt},
      {"zoom-in", std::nullopt},
  };
  for (const auto& [id, row] : cases) EXPECT_EQ(settings_search::row_of(id), row) << id;
  EXPECT_EQ(settings_search::table()[*settings_search::row_of("setting:+5")].title, "Camera layout");
}

}  // namespace
}  // namespace palvoro
