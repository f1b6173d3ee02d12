// The statistics switch and the CSV log, read back from the file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/testing/testing.h"
#include "editor/src/session/frame_stats.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

TEST(FrameStatsSwitch, OnForAnyValueButZero) {
  // An empty optional stands for the variable being unset, which differs from an empty value:
  // unset is off, empty is on. Only the exact text "0" turns it off, so "00" is on.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"0", false}, {"1", true}, {"00", true}, {"false", true}, {"", true}};
  for (const auto& [value, on] : cases) {
    test::ScopedEnv env("PALVORO_FRAME_STATS", value);
    // Two readers look at the same variable and must agree on every value.
    EXPECT_EQ(EditorOptions::from_env().frame_stats, on) << value.value_or("(unset)");
    EXPECT_EQ(editor_start::frame_stats_switch(), on) << value.value_or("(unset)");
  }
  const EditorOptions defaults = EditorOptions::from_env();
  EXPECT_TRUE(defaults.preview_sound);
  EXPECT_TRUE(defaults.autosave_allowed);
  EXPECT_FALSE(defaults.own_window_controls);
}

TEST(FrameStatsLog, WritesTheHeaderAndOneLinePerFrame) {
  test::TempDir dir("frame-stats");
  const auto log = dir / "stats.csv";
  {
    // The inner block destroys stats before the file is read, so the test doesn't depend on when
    // lines reach the disk.
    test::ScopedEnv env("PALVORO_FRAME_STATS_LOG", log.string());
    FrameStats stats(false);
    EXPECT_TRUE(stats.enabled());  // the log turns statistics on
    const auto t0 = std::chrono::steady_clock::now();
    stats.record_sample({1.25, 0.5, 16.6667, true}, t0);
    stats.record_sample({2, 0, 33.3, false}, t0);
    // For the two ui times 1.25 and 2 the summary gives a p50 of 2.00, the higher one. The 33.3 ms
    // interval doesn't count as over budget, since that count goes by the ui time.
    EXPECT_EQ(stats.recent().size(), 2u);
    // The oldest sample's interval is left out: interval p50 is the newer one's.
    EXPECT_EQ(stats.summary(),
              "editor frames: ui p50 2.00 / p95 2.00 / p99 2.00 ms \u00b7 interval p50 33.3 / p99 33.3 ms \u00b7 0 over "
              "16.7 ms of 2");
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Values are rounded to three decimals, so 16.6667 is written as 16.667.
  EXPECT_EQ(text.str(), "ui_ms,preview_ms,interval_ms,playing\n1.250,0.500,16.667,true\n2.000,0.000,33.300,false\n");
}

TEST(FrameStatsLog, AnUnusablePathLeavesTheLogOff) {
  test::TempDir dir("frame-stats");
  test::ScopedEnv env("PALVORO_FRAME_STATS_LOG", (dir / "missing" / "stats.csv").string());
  // The folder "missing" doesn't exist, so the log can't be opened and doesn't turn the statistics
  // on.
  EXPECT_FALSE(FrameStats(false).enabled());
  FrameStats asked(true);
  EXPECT_TRUE(asked.enabled());
  EXPECT_FALSE(asked.logging());
}

TEST(FrameStatsLog, TheRingKeepsTheNewest600) {
  test::ScopedEnv env("PALVORO_FRAME_STATS_LOG", std::nullopt);
  FrameStats stats(true);
  const auto t0 = std::chrono::steady_clock::now();
  // The ui time doubles as a serial number: of 0 to 699 the last 600 are 100 to 699.
  for (int i = 0; i < 700; ++i) stats.record_sample({double(i), 0, 0, false}, t0);
  const auto recent = stats.recent();
  ASSERT_EQ(recent.size(), 600u);
  EXPECT_EQ(recent.front().ui_ms, 100);
  EXPECT_EQ(recent.back().ui_ms, 699);
}

// The corner box over the preview: its place, its four lines, and the
// over-budget line drawn apart once a frame ran over 16.7 ms.
TEST(FrameStatsOverlay, TheCornerBoxSaysTheRateTheTimesAndTheFramesOverBudget) {
  test::ScopedEnv env("PALVORO_FRAME_STATS_LOG", std::nullopt);
  FrameStats stats(true);
  const auto t0 = std::chrono::steady_clock::now();
  // The limit itself is within budget: three frames at 16.7 pass and only 16.71 counts, giving 1 /
  // 4. Intervals of 20 ms make 50.0 fps.
  for (int i = 0; i < 4; ++i) stats.record_sample({i == 3 ? 16.71 : 16.7, 5, 20, false}, t0);
  const std::vector<std::string> lines = {" 50.0 fps   interval p99  20.0 ms", "ui      p50 16.70  p99 16.71 ms",
                                          "preview p50  5.00  p99  5.00 ms", "over budget    1 / 4"};

  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = {800, 600};
  ui_kit::Ui root = host.begin_frame(in);
  stats.overlay(root, ui_kit::Rect{{100, 50}, {700, 450}});
  host.end_frame();
  std::optional<ui_kit::Rect> box;
  std::vector<ui_kit::Color> colours;
  for (const auto& sh : host.shapes()) {
    // The box is recognised by its fill, black at alpha 170.
    if (sh.kind == ui_kit::ShapeKind::Rect && sh.fill == ui_kit::Color{0, 0, 0, 170}) box = sh.rect;
    for (const auto& line : lines)
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == line) colours.push_back(sh.fill);
  }
  ASSERT_TRUE(box);
  // The area's right edge less a margin of 10 and the box's width: 700 - 10 - 252 = 438. The top
  // is 50 + 10.
  EXPECT_EQ(box->min.x, 700 - 10 - 252);
  EXPECT_EQ(box->min.y, 60);
  EXPECT_EQ(box->width(), 252);
  EXPECT_EQ(box->height(), 78);
  ASSERT_EQ(colours.size(), 4u);
  // Colours are collected in drawing order, so these indexes rely on the lines being drawn from
  // top to bottom.
  EXPECT_EQ(colours[0], colours[2]);
  EXPECT_NE(colours[3], colours[0]) << "frames over budget stand out";
}

}  // namespace
}  // namespace palvoro
