#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "compositor/src/style/gallery.h"
#include "editor/src/sidebar/cursor_tab.h"

namespace palvoro {
namespace {

std::vector<std::string> labels(const inspector::SettingGroup& g) {
  std::vector<std::string> out;
  for (const auto& r : g.rows) out.push_back(r.label);
  return out;
}
const inspector::SettingGroup& group(const std::vector<inspector::SettingGroup>& gs, std::string_view title) {
  for (const auto& g : gs)
    if (g.title == title) return g;
  static const inspector::SettingGroup none{};
  ADD_FAILURE() << "no group " << title;
  return none;
}

TEST(PointerSettingGroups, RowsFollowTheClickTiltHidingAndStyle) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    void (*set)(CursorSettings&);
    std::string_view group;
    V rows;
  };
  const Case cases[] = {
      {"ripple click", [](CursorSettings& c) { c.click_style = ClickStyle::Ripple; }, "Click details",
       V{"Length", "Pull", "Spread", "Press"}},
      {"ring click", [](CursorSettings& c) { c.click_style = ClickStyle::Ring; }, "Click details", V{"Length", "Press"}},
      {"velocity tilt", [](CursorSettings& c) { c.rotation_mode = RotationMode::Velocity; }, "Tilt",
       V{"Mode", "Max tilt", "Sensitivity", "Resting angle"}},
      {"directional tilt", [](CursorSettings& c) { c.rotation_mode = RotationMode::Directional; }, "Tilt",
       V{"Mode", "Resting angle"}},
      {"typing hides", [](CursorSettings& c) { c.hide_while_typing = true; }, "Hide",
       V{"While typing", "After", "When idle", "Loop", "Stop before end"}},
      {"typing does not hide", [](CursorSettings& c) { c.hide_while_typing = false; }, "Hide",
       V{"While typing", "When idle", "Loop", "Stop before end"}},
      {"comet", [](CursorSettings& c) { c.theme = CursorTheme::Comet; }, "Animation",
       V{"Intensity", "Calm", "Trail length", "Trail width", "Morph shapes", "Fade in and out", "Click flash"}},
      {"spotlight", [](CursorSettings& c) { c.theme = CursorTheme::Spotlight; }, "Animation",
       V{"Intensity", "Calm", "Spotlight size", "Dim", "Morph shapes", "Fade in and out", "Click flash"}},
      {"halo", [](CursorSettings& c) { c.theme = CursorTheme::Dot; }, "Animation",
       V{"Intensity", "Calm", "Morph shapes", "Breathing", "Fade in and out", "Click flash"}},
      {"loupe", [](CursorSettings& c) { c.theme = CursorTheme::Loupe; }, "Animation",
       V{"Intensity", "Calm", "Magnify", "Lens size", "Morph shapes", "Fade in and out", "Click flash"}},
  };
  for (const Case& k : cases) {
    CursorSettings c;
    k.set(c);
    std::int32_t keys = 0;
    const auto groups = cursor_tab::setting_groups(c, keys);
    EXPECT_EQ(groups.size(), 6u);
    EXPECT_EQ(labels(group(groups, k.group)), k.rows) << k.what;
  }
}

TEST(PointerSettingGroups, RowsWriteTheirOwnKey) {
  CursorSettings c;
  c.click_style = ClickStyle::Ripple;
  std::int32_t keys = 0;
  const auto groups = cursor_tab::setting_groups(c, keys);
  EXPECT_EQ(keys, 3) << "the stepper starts at the stored count";
  const auto& clicks = group(groups, "Click details");
  // The ripple's own length, not the other click styles'.
  std::get<SettingControl::Float64Slider>(clicks.rows[0].control.kind).value() = 1200;
  EXPECT_EQ(c.ripple_ms, 1200);
  EXPECT_EQ(c.click_effect_ms, 450);
  const auto& pull = std::get<SettingControl::Float64Slider>(clicks.rows[1].control.kind);
  EXPECT_EQ(pull.scale, 100) << "shown as a percentage of the stored share";
  // Header switches reach the pointer's own flags.
  auto& shadow = group(groups, "Shadow");
  ASSERT_TRUE(shadow.enabled);
  shadow.enabled() = false;
  EXPECT_FALSE(c.shadow);
  // The segmented choices clamp an index past their last option.
  const auto& vectors = std::get<SettingControl::Choice>(group(groups, "Drawing").rows[0].control.kind);
  vectors.set(7);
  EXPECT_EQ(c.vector_cursors, VectorCursors::Always);
  vectors.set(0);
  EXPECT_EQ(vectors.get(), 0u);
}

TEST(PointerClickTiles, NoneSwitchesTheEffectOffAndAStyleBackOn) {
  CursorSettings c;
  const auto& tiles = cursor_tab::click_tiles();
  EXPECT_EQ(tiles[0].name, "None");
  EXPECT_EQ(tiles[1].name, "Ring");
  cursor_tab::pick_click_tile(c, tiles[3]);  // Ripple
  EXPECT_TRUE(c.click_effect);
  EXPECT_EQ(c.click_style, ClickStyle::Ripple);
  cursor_tab::pick_click_tile(c, tiles[0]);
  EXPECT_FALSE(c.click_effect);
  const auto on = std::count_if(tiles.begin(), tiles.end(), [&](const auto& t) { return cursor_tab::click_tile_on(c, t); });
  EXPECT_EQ(on, 1) << "only None shows as picked while the effect is off";
  EXPECT_TRUE(cursor_tab::click_tile_on(c, tiles[0]));
}

TEST(PointerStyleGallery, TwelveOfferedStylesNoneRetired) {
  std::set<CursorTheme> seen;
  for (const auto& row : cursor_tab::style_rows())
    for (CursorTheme t : row.styles) {
      EXPECT_FALSE(cursor_gallery::is_retired(t)) << cursor_gallery::display_name(t);
      seen.insert(t);
    }
  EXPECT_EQ(seen.size(), 12u);
  EXPECT_FALSE(seen.count(CursorTheme::Light)) << "a project on Light keeps it but the gallery does not offer it";
}

}  // namespace
}  // namespace palvoro
