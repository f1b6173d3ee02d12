#include <gtest/gtest.h>

#include "editor/src/session/settings_search.h"
#include "ui-kit/src/widgets/reveal.h"

namespace palvoro {
namespace {

namespace palette = ui_kit::command_palette;

TEST(SettingsSearch, EveryRowIsAPaletteEntryFoundByItsWords) {
  palette::CommandPalette p = palette::make();
  settings_search::register_entries(p);
  ASSERT_EQ(p.entries.size(), 69u);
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
      {"caption font", "Caption font", "Words · Caption style"},
      {"caption colours", "Caption colours", "Words · Caption style"},
  };
  for (const auto& c : cases) {
    const auto found = palette::filter(c.query, p.entries);
    ASSERT_FALSE(found.empty()) << c.query;
    const auto& e = p.entries[found.front().entry];
    EXPECT_EQ(e.title, c.title) << c.query;
    EXPECT_EQ(e.hint, std::optional<std::string>(c.place)) << c.query;
  }
  EXPECT_EQ(settings_search::table()[39].label, "Timeline");
  EXPECT_EQ(settings_search::row_of("setting:46"), std::optional<std::size_t>(46));
  EXPECT_FALSE(settings_search::row_of("setting:69"));
  EXPECT_FALSE(settings_search::row_of("setting:4x"));
  EXPECT_EQ(InspectorSection::get(42).name, "Callouts");
}

TEST(SettingsSearch, ChoosingAnEntryOpensItsSectionAndAreaAndRevealsTheRow) {
  ui_kit::Host host;
  InspectorView view;
  view.section = 2;
  const auto& timing = settings_search::table()[*settings_search::row_of("setting:44")];
  ASSERT_EQ(timing.title, "Zoom timing");
  inspector::reveal_setting(view, host, timing);
  EXPECT_EQ(view.section, 6);
  EXPECT_EQ(view.previous_section, std::optional<std::uint8_t>(2));
  EXPECT_TRUE(view.more_open);
  EXPECT_FALSE(view.caption_style_open);
  auto reveal = ui_kit::reveal::load(host);
  ASSERT_TRUE(reveal && reveal->key);
  EXPECT_EQ(*reveal->key, "Timing");

  inspector::reveal_setting(view, host, settings_search::table()[3]);
  EXPECT_EQ(view.section, 1);
  EXPECT_TRUE(view.caption_style_open);
}

}  // namespace
}  // namespace palvoro
