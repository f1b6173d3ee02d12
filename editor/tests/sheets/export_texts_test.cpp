/*
 * Pins the exact words shown around an export: sizes, clocks, the disk-full message and the time
 * left. Most tests are tables of input and expected text. The longest one feeds a simulated job to
 * PaceHistory, hands its samples to estimate_time_left and turns the result into words with
 * time_left_text, so number and wording are checked together. Moments are passed in as arguments,
 * so no test waits for real time.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editor/src/sheets/export_texts.h"
#include "editor/src/state/time_labels.h"

namespace palvoro {
namespace {

using namespace export_texts;

TEST(ExportTexts, Formatters) {
  struct Case {
    double in;
    const char* size;
  };
  // The unit is picked before rounding: 999,999 bytes are still below a million, so they read 1000
  // KB. Zero and NaN both end at the 1 KB floor.
  for (const Case& c : {Case{999'999, "1000 KB"}, Case{1'500'000, "1.5 MB"}, Case{250'000'000, "250 MB"},
                        Case{2'345'678'901, "2.35 GB"}, Case{0, "1 KB"}, Case{std::nan(""), "1 KB"}})
    EXPECT_EQ(format_size(c.in), c.size) << c.in;

  // In MB an estimate keeps one decimal below ten and none from there on, judged on the unrounded
  // value, so 9,990,000 reads 10.0 MB. NaN gives 0 KB here, not the 1 KB of format_size.
  for (const Case& c : {Case{9'990'000, "\u2248 10.0 MB"}, Case{10'000'000, "\u2248 10 MB"},
                        Case{999'999, "\u2248 1000 KB"}, Case{1'000'000, "\u2248 1.0 MB"}, Case{std::nan(""), "\u2248 0 KB"}})
    EXPECT_EQ(format_estimate(c.in), c.size) << c.in;

  struct Secs {
    double in;
    const char* out;
  };
  // Below a minute the seconds round up, 12.2 to 13, but 61.4 gives 1:01. Minutes run past 59
  // without an hour field: 3725 s is 62:05.
  for (const Secs& c : {Secs{0.4, "under a second"}, Secs{12.2, "13 s"}, Secs{59.5, "60 s"}, Secs{61.4, "1:01"},
                        Secs{3725, "62:05"}, Secs{INFINITY, "under a second"}})
    EXPECT_EQ(format_seconds(c.in), c.out) << c.in;

  // The clock rounds to whole seconds; the centiseconds floor.
  for (const Secs& c : {Secs{65'000, "1:05"}, Secs{3'599'000, "59:59"}, Secs{3'600'000, "1:00:00"}, Secs{-5, "0:00"},
                        Secs{1'499, "0:01"}, Secs{1'500, "0:02"}})
    EXPECT_EQ(format_clock(c.in), c.out) << c.in;
  for (const Secs& c : {Secs{65'432, "1:05.43"}, Secs{3'725'000, "62:05.00"}, Secs{19.99, "0:00.01"}, Secs{-1, "0:00.00"}})
    EXPECT_EQ(timeline::format_clock_centis(c.in), c.out) << c.in;
}

TEST(ExportTexts, DiskFullRewriteStartsBelowOneHundredMegabytes) {
  std::uint64_t free = 99'999'999;
  // The lambda holds free by reference, so the later assignment changes what the same override
  // reports.
  disk::FreeSpaceOverride seam([&](const std::filesystem::path&) { return std::optional(free); });
  // The limit is strict: one byte under 100,000,000 rewrites the message, though that amount
  // already prints as 100.0 MB, and exactly 100,000,000 keeps the caller's text.
  EXPECT_EQ(export_progress::explain_disk_full("/x", "writing failed"),
            "The disk is full (100.0 MB left), so the export couldn\u2019t be finished. Free up space or choose another "
            "folder, then try again.");
  free = 100'000'000;
  EXPECT_EQ(export_progress::explain_disk_full("/x", "writing failed"), "writing failed");
}

TEST(ExportTexts, UnknownFreeSpaceKeepsTheMessage) {
  // An empty optional means the free space is unknown; it must not count as zero, or the message
  // would blame a full disk.
  disk::FreeSpaceOverride seam([](const std::filesystem::path&) { return std::optional<std::uint64_t>(); });
  EXPECT_EQ(export_progress::explain_disk_full("/x", "boom"), "boom");
}

TEST(ExportTexts, FreeSpaceOfAFolderNotMadeYetIsItsVolumes) {
  EXPECT_TRUE(disk::free_bytes("/tmp/does/not/exist/yet").has_value());
}

TEST(ExportProgress, PanelTexts) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  export_progress::ProgressView p;
  p.started = start;
  p.video_length = 40;
  p.frames_total = 1200;

  struct Case {
    const char* what;
    std::uint64_t done;
    double elapsed;
    std::optional<std::string> stage;
    bool cancelling;
    const char* bar;
    const char* frames;
    const char* speed;
  };
  // The first row by hand: 120 frames in 10 s is 12 a second, so the other 1080 need 90 s, and a
  // tenth of the 40 s video in 10 s is 0.4 times realtime. With no frames done the speed is left
  // out.
  const Case cases[] = {
      {"a tenth after 10 s", 120, 10, std::nullopt, false, "About 1:30 left", "Frame 120 of 1200",
       "0.4\u00d7 realtime \u00b7 10 s elapsed"},
      {"too early to tell", 5, 0.1, std::nullopt, false, "Estimating time left\u2026", "Frame 5 of 1200",
       "1.7\u00d7 realtime \u00b7 under a second elapsed"},
      {"nothing yet", 0, 0.5, std::nullopt, false, "Preparing\u2026", "Frame 0 of 1200", "under a second elapsed"},
      {"a stage", 0, 3, std::string("Analyzing the camera\u2026 1 of 2"), false, "Analyzing the camera\u2026 1 of 2",
       "Frame 0 of 1200", "3 s elapsed"},
      {"cancelling wins", 120, 10, std::nullopt, true, "Cancelling\u2026", "Frame 120 of 1200",
       "0.4\u00d7 realtime \u00b7 10 s elapsed"},
  };
  for (const Case& c : cases) {
    p.frames_done = c.done;
    p.stage = c.stage;
    p.cancelling = c.cancelling;
    const auto t = export_progress::texts(
        p, start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.elapsed)));
    EXPECT_EQ(t.bar, c.bar) << c.what;
    EXPECT_EQ(t.frames, c.frames) << c.what;
    EXPECT_EQ(t.speed, c.speed) << c.what;
  }
  p.frames_total = 0;  // counted as 1
  p.frames_done = 0;
  EXPECT_EQ(export_progress::texts(p, start).frames, "Frame 0 of 1");
}

// The time left of a job with no history is the average since its start.
TEST(ExportProgressPanel, WithoutAHistoryTheTimeLeftIsTheAverageSinceTheStart) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start{};
  export_progress::ProgressView p;
  p.started = start;
  p.frames_total = 6000;
  p.frames_done = 200;
  // 200 frames in 10 s is 20 a second, so the remaining 5800 take 290 s, or 4:50.
  EXPECT_EQ(export_progress::texts(p, start + std::chrono::seconds(10)).bar, "About 4:50 left");
  p.frames_done = 0;
  EXPECT_EQ(export_progress::texts(p, start + std::chrono::seconds(10)).bar, "Preparing\u2026");
}

// Exports whose pace the machine's load changes, looked at once a second
// from start to end as the panel looks: the time left each moment against
// the time the job really took, and the words it is said in. A load that
// comes and goes moves it little, and its range holds the real remainder,
// as it does once a machine that got busier has stayed so a while; the
// preparation before the first frame does not count as slow frames.
// "About" is said only of an estimate within a quarter of the truth.
TEST(ExportProgressPanel, TheTimeLeftGoesByThePaceSoFarDampedAndSaysAboutOnlyWhenNarrow) {
  // About demands that wording at each look checked, SomeRanges demands a range at least once, and
  // Either leaves the wording open.
  enum class Words { About, SomeRanges, Either };
  struct Case {
    std::string name;
    std::uint64_t total;
    std::function<double(double)> fps;  // frames a second at a moment
    double from, to;                    // the moments looked at (seconds; `to` before the end)
    double lowest, highest;             // estimate / real remainder
    bool range_holds;                   // a range said holds the real remainder
    Words words;
  };
  const auto steady = [](double) { return 20.0; };
  const auto every_20_s = [](double t) { return std::fmod(t, 40) < 20 ? 30.0 : 10.0; };
  const auto every_minute = [](double t) { return std::fmod(t, 120) < 60 ? 30.0 : 5.0; };
  // With 6000 frames the first minute does 1200 and the other 4800 take 480 s, so the job ends at
  // 540 s. Its two rows look from 70 to 120 s, where a range need not hold yet, and from 121 to
  // 530 s, where it must.
  const auto busier = [](double t) { return t < 60 ? 20.0 : 10.0; };
  const auto prepared = [](double t) { return t < 10 ? 0.0 : 20.0; };
  const std::vector<Case> cases = {
      {"a steady pace", 6000, steady, 5, 1, 0.98, 1.02, true, Words::About},
      {"a load that comes and goes every 20 s", 14000, every_20_s, 60, 20, 0.7, 1.45, true, Words::Either},
      {"a load that comes and goes every minute", 9000, every_minute, 120, 10, 0.3, 3, true, Words::SomeRanges},
      {"busy after a minute, at first", 6000, busier, 70, 420, 0.5, 1.02, false, Words::Either},
      {"busy after a minute, for a minute and more", 6000, busier, 121, 10, 0.6, 1.02, true, Words::SomeRanges},
      {"ten seconds of preparation first", 4000, prepared, 14, 10, 0.97, 1.03, true, Words::About},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The job's run at a quarter-second grain, and when it really ended.
    std::vector<std::pair<double, std::uint64_t>> run;
    // Kept as a double so fractions of a frame carry over: 5 frames a second adds 1.25 per step,
    // and truncating each step would lose the quarter.
    double done = 0;
    double t = 0;
    for (; done < double(c.total); t += 0.25) {
      done = std::min(double(c.total), done + c.fps(t) * 0.25);
      run.emplace_back(t + 0.25, std::uint64_t(done));
    }
    // The final increment has already run, so t equals the time of the last entry in run.
    const double end = t;
    export_progress::PaceHistory history;
    int looked = 0, ranges = 0;
    for (const auto& [now, frames] : run) {
      // The history is fed each quarter second, ahead of the filter below, so the estimate also
      // knows the frames from before the first look checked.
      history.note(now, frames);
      // Quarters are exact in binary, so fmod finds whole seconds without a tolerance.
      if (now < c.from || now > end - c.to || std::fmod(now, 1.0) != 0) continue;
      const auto left = export_progress::estimate_time_left(history.samples(), c.total);
      ASSERT_TRUE(left) << "at " << now << " s";
      const double real = end - now;
      const std::string words = export_progress::time_left_text(*left);
      const std::string seen = fmt::format("at {} s: {:.1f} s for {:.1f} s, \"{}\"", now, left->seconds, real, words);
      EXPECT_GE(left->seconds / real, c.lowest) << seen;
      EXPECT_LE(left->seconds / real, c.highest) << seen;
      EXPECT_LE(history.samples().size(), export_progress::PaceHistory::kMost + 1);
      const bool about = words.rfind("About ", 0) == 0;
      if (about) {
        EXPECT_GE(left->seconds / real, 0.75) << seen;
        EXPECT_LE(left->seconds / real, 1.33) << seen;
      }
      if (c.range_holds && !about) {
        EXPECT_LE(left->low, real * 1.05) << seen;
        EXPECT_GE(left->high, real * 0.95) << seen;
      }
      if (c.words == Words::About) {
        EXPECT_TRUE(about) << seen;
      }
      ++looked;
      ranges += about ? 0 : 1;
    }
    // Without this, a row whose window holds no whole second would pass unchecked.
    EXPECT_GT(looked, 0);
    if (c.words == Words::SomeRanges) {
      EXPECT_GT(ranges, 0) << "a pace that swings was said with \"about\" alone";
    }
  }
}

// Before a few seconds of frames the time left is not guessed.
TEST(ExportProgressPanel, NoTimeLeftBeforeAFewSecondsOfFrames) {
  using export_progress::PaceSample;
  struct Case {
    std::string name;
    std::vector<PaceSample> history;
    bool estimated;
  };
  // The total is 100 in each row, so only "done" has reached it, which gives an estimate after
  // just two seconds. Preparation does not count: frames that begin after 9 s leave one second of
  // pace at 10 s.
  const std::vector<Case> cases = {
      {"no look yet", {}, false},
      {"two seconds in", {{1, 10}, {2, 20}}, false},
      {"nothing done after a minute", {{30, 0}, {60, 0}}, false},
      {"a second of frames after preparation", {{9, 0}, {10, 20}}, false},
      {"done", {{1, 10}, {2, 100}}, true},
      {"four seconds of frames", {{2, 40}, {4, 80}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(export_progress::estimate_time_left(c.history, 100).has_value(), c.estimated) << c.name;
}

TEST(ExportProgressPanel, TheTimeLeftIsSaidAsARangeRoundedOutwardsWhenWide) {
  struct Case {
    export_progress::TimeLeft left;
    std::string words;
  };
  // Each left is the estimate, then its low and high ends. 220 to 370 s is 3:40 to 6:10 and widens
  // to 3:00 and 7:00. 5 to 14 s still reads "About", while 5 to 31 s drops its low end and 31 goes
  // up to 40.
  const std::vector<Case> cases = {
      {{290, 280, 300}, "About 4:50 left"},
      {{300, 220, 370}, "3:00 to 7:00 left"},
      {{45, 22, 90}, "20 s to 1:30 left"},
      {{8, 5, 14}, "About 8 s left"},
      {{12, 5, 31}, "Up to 40 s left"},
      {{0, 0, 0}, "About under a second left"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_progress::time_left_text(c.left), c.words) << c.words;
}

}  // namespace
}  // namespace palvoro
