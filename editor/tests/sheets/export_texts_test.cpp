#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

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
  for (const Case& c : {Case{999'999, "1000 KB"}, Case{1'500'000, "1.5 MB"}, Case{250'000'000, "250 MB"},
                        Case{2'345'678'901, "2.35 GB"}, Case{0, "1 KB"}, Case{std::nan(""), "1 KB"}})
    EXPECT_EQ(format_size(c.in), c.size) << c.in;

  for (const Case& c : {Case{9'990'000, "\u2248 10.0 MB"}, Case{10'000'000, "\u2248 10 MB"},
                        Case{999'999, "\u2248 1000 KB"}, Case{1'000'000, "\u2248 1.0 MB"}, Case{std::nan(""), "\u2248 0 KB"}})
    EXPECT_EQ(format_estimate(c.in), c.size) << c.in;

  struct Secs {
    double in;
    const char* out;
  };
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
  disk::FreeSpaceOverride seam([&](const std::filesystem::path&) { return std::optional(free); });
  EXPECT_EQ(export_progress::explain_disk_full("/x", "writing failed"),
            "The disk is full (100.0 MB left), so the export couldn\u2019t be finished. Free up space or choose another "
            "folder, then try again.");
  free = 100'000'000;
  EXPECT_EQ(export_progress::explain_disk_full("/x", "writing failed"), "writing failed");
}

TEST(ExportTexts, UnknownFreeSpaceKeepsTheMessage) {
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

// A job that slows to half its pace after a minute (the machine got busy)
// is said to have the time left at the pace it has now, once it has run
// longer than the window; before that the average since the start holds.
TEST(ExportProgressPanel, TheTimeLeftFollowsTheRecentPace) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start{};
  auto at = [&](double s) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
  auto done_at = [](double s) { return std::uint64_t(s <= 60 ? s * 20 : 1200 + (s - 60) * 10); };
  export_progress::RecentPace pace;
  export_progress::ProgressView p;
  p.started = start;
  p.frames_total = 6000;
  p.video_length = 200;
  for (double s = 0; s <= 90; s += 0.25) pace.note(at(s), done_at(s));
  // 10 s in, no window yet: the average says 290 s.
  EXPECT_FALSE(pace.earlier(start, at(10)));
  p.frames_done = done_at(10);
  EXPECT_EQ(export_progress::texts(p, at(10)).bar, "About 4:50 left");
  // 90 s in: 1500 frames, 10 frames a second for the last 20 s: 450 s left
  // (the average since the start would say 270 s).
  p.frames_done = done_at(90);
  p.earlier = pace.earlier(start, at(90));
  ASSERT_TRUE(p.earlier);
  EXPECT_EQ(export_progress::texts(p, at(90)).bar, "About 7:30 left");
  p.earlier.reset();
  EXPECT_EQ(export_progress::texts(p, at(90)).bar, "About 4:30 left");
}

}  // namespace
}  // namespace palvoro
