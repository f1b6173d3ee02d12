// The statistics switch and the CSV log, read back from the file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/testing/testing.h"
#include "editor/src/session/frame_stats.h"

namespace palvoro {
namespace {

TEST(FrameStatsSwitch, OnForAnyValueButZero) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"0", false}, {"1", true}, {"00", true}, {"false", true}, {"", true}};
  for (const auto& [value, on] : cases) {
    test::ScopedEnv env("HBRS_FRAME_STATS", value);
    EXPECT_EQ(EditorOptions::from_env().frame_stats, on) << value.value_or("(unset)");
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
    test::ScopedEnv env("HBRS_FRAME_STATS_LOG", log.string());
    FrameStats stats(false);
    EXPECT_TRUE(stats.enabled());  // the log turns statistics on
    const auto t0 = std::chrono::steady_clock::now();
    stats.record_sample({1.25, 0.5, 16.6667, true}, t0);
    stats.record_sample({2, 0, 33.3, false}, t0);
    EXPECT_EQ(stats.recent().size(), 2u);
    // The oldest sample's interval is left out: interval p50 is the newer one's.
    EXPECT_EQ(stats.summary(),
              "editor frames: ui p50 2.00 / p95 2.00 / p99 2.00 ms \u00b7 interval p50 33.3 / p99 33.3 ms \u00b7 0 over "
              "16.7 ms of 2");
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "ui_ms,preview_ms,interval_ms,playing\n1.250,0.500,16.667,true\n2.000,0.000,33.300,false\n");
}

TEST(FrameStatsLog, AnUnusablePathLeavesTheLogOff) {
  test::TempDir dir("frame-stats");
  test::ScopedEnv env("HBRS_FRAME_STATS_LOG", (dir / "missing" / "stats.csv").string());
  EXPECT_FALSE(FrameStats(false).enabled());
  FrameStats asked(true);
  EXPECT_TRUE(asked.enabled());
  EXPECT_FALSE(asked.logging());
}

TEST(FrameStatsLog, TheRingKeepsTheNewest600) {
  test::ScopedEnv env("HBRS_FRAME_STATS_LOG", std::nullopt);
  FrameStats stats(true);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 700; ++i) stats.record_sample({double(i), 0, 0, false}, t0);
  const auto recent = stats.recent();
  ASSERT_EQ(recent.size(), 600u);
  EXPECT_EQ(recent.front().ui_ms, 100);
  EXPECT_EQ(recent.back().ui_ms, 699);
}

}  // namespace
}  // namespace palvoro
