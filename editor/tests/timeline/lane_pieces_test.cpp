// The small lane pieces as tables: the camera legend's entries, the volume
// point's place in its lane, a recorded shortcut on the output timeline.

#include <gtest/gtest.h>

#include "editor/src/timeline/lane_pieces.h"

namespace palvoro::takes_ui {
namespace {

TEST(CameraLegend, SourcesInTheirOrderThenHiddenUnlessEverythingShows) {
  const ui_kit::Color grey = ui_kit::Color::rgb(0x777777);
  using K = CameraSourceKind;
  struct Case {
    const char* name;
    std::vector<K> kinds;
    bool shown;
    std::vector<VisibilitySpan> spans;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"shown without spans", {K::Presenter, K::Recording}, true, {}, {"AI presenter", "From the recording"}},
      {"all spans visible", {K::RecordedLater}, true, {{0, 10, true}, {10, 20, true}}, {"Recorded later"}},
      {"one span hidden", {K::Recording}, true, {{0, 10, true}, {10, 20, false}}, {"From the recording", "Hidden"}},
      {"camera off", {}, false, {}, {"Hidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> labels;
    for (const auto& e : camera_legend_entries(c.kinds, c.shown, c.spans, grey)) labels.push_back(e.label);
    EXPECT_EQ(labels, c.labels);
  }
  const auto e = camera_legend_entries(std::vector<K>{K::RecordedLater}, false, {}, grey);
  EXPECT_EQ(e[0].color, ui_kit::Color::rgb(0x8F86F2));
  EXPECT_EQ(e[1].color, grey);
  EXPECT_STREQ(side_label(0), "Before");
  EXPECT_STREQ(side_label(1), "After");
}

TEST(VolumePoint, SitsOnItsSliceAndOnTheGainScale) {
  // 0–1 s at normal speed, then 3–4 s at half speed (2 s of output).
  Slice slow = Slice::source(3000, 4000);
  slow.time_scale = 2;
  const std::vector<Slice> slices = {Slice::source(0, 1000), slow};
  const auto placed = timeline::placed_slices(slices);
  const TimelineView view{0.1, 500, 20};
  const ui_kit::Rect lane{{0, 100}, {800, 206}};  // usable 103..203, unity at 133
  struct Case {
    double t, gain;
    std::optional<ui_kit::Vec2> at;
  };
  const Case cases[] = {
      {0, 0, ui_kit::Vec2{-30, 203}},     // gain 0 on the bottom line
      {1000, 1, ui_kit::Vec2{70, 133}},   // an end counts; unity at 70 %
      {3500, 2, ui_kit::Vec2{170, 103}},  // half speed doubles the distance
      {3500, 3, ui_kit::Vec2{170, 103}},  // drawn as 2
      {3500, -1, ui_kit::Vec2{170, 203}}, // drawn as 0
      {2000, 1, std::nullopt},            // cut out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const auto spot = volume_point_position(placed, view, lane, 4, c.t, c.gain);
    ASSERT_EQ(spot.has_value(), c.at.has_value());
    if (!spot) continue;
    EXPECT_EQ(spot->index, 4u);
    EXPECT_NEAR(spot->at.x, c.at->x, 1e-3);
    EXPECT_NEAR(spot->at.y, c.at->y, 1e-3);
  }
}

TEST(ShortcutEntry, AShortcutMovesToOutputTimeAndOthersGiveNothing) {
  const std::vector<Slice> slices = {Slice::source(0, 1000), Slice::source(3000, 4000)};
  KeyPress save;
  save.characters = "s";
  save.key_code = 1;  // the S key
  save.modifiers = {"command"};
  save.time_ms = 3250;
  const auto entry = shortcut_entry(slices, save);
  ASSERT_TRUE(entry);
  EXPECT_DOUBLE_EQ(entry->output_ms, 1250);
  EXPECT_FALSE(entry->keys.empty());

  KeyPress cut = save;
  cut.time_ms = 2000;  // inside the removed part
  EXPECT_FALSE(shortcut_entry(slices, cut));
  KeyPress typed = save;
  typed.modifiers.clear();  // plain typing is no shortcut
  EXPECT_FALSE(shortcut_entry(slices, typed));
}

}  // namespace
}  // namespace palvoro::takes_ui
