#pragma once
// What every export-like job shows the person: sizes, durations and clock
// times, the free space of the output volume, the rewrite of a failure when
// the disk is full, and the progress panel of a running job.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::export_texts {

// Decimal units (1000, not 1024): "2.35 GB", "250 MB", "1.5 MB", "12 KB";
// never below "1 KB".
std::string format_size(double bytes);
// The estimate's form: "≈ 12 MB" from 10 MB, "≈ 4.2 MB" from 1 MB, else
// "≈ 640 KB".
std::string format_estimate(double bytes);
// "under a second", "13 s" (rounded up), then "1:01" (rounded).
std::string format_seconds(double seconds);
// Whole seconds rounded: "1:05", from an hour on "1:00:00"; negative as 0.
std::string format_clock(double ms);
// Clock times to the hundredth are the timeline's
// (`timeline::format_clock_centis`).

}  // namespace palvoro::export_texts

namespace palvoro::disk {

// The bytes this user may still write on the volume that holds `path` (the
// nearest folder above it that exists); none when the system cannot say.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& path);

// Replaces the answer of `free_bytes` while the guard lives (tests).
class FreeSpaceOverride {
 public:
  explicit FreeSpaceOverride(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> fn);
  ~FreeSpaceOverride();
  FreeSpaceOverride(const FreeSpaceOverride&) = delete;
  FreeSpaceOverride& operator=(const FreeSpaceOverride&) = delete;
};

}  // namespace palvoro::disk

namespace palvoro::export_progress {

// A failed export's text, or the disk-full sentence when the output volume
// has less than 100 MB left.
std::string explain_disk_full(const std::filesystem::path& folder, const std::string& message);

// One look at a job's progress: seconds since its start, steps done then.
struct PaceSample {
  double elapsed = 0;
  std::uint64_t done = 0;
};

// The pace of a job so far, noted as its steps come: one sample a second at
// most, thinned to every other one as the job grows, so that an hour-long
// job keeps a few hundred.
class PaceHistory {
 public:
  static constexpr std::size_t kMost = 512;
  void note(double elapsed, std::uint64_t done);
  const std::vector<PaceSample>& samples() const { return samples_; }

 private:
  std::vector<PaceSample> samples_;
  double spacing_ = 1;  // seconds between samples kept
};

// How long a job has left: the most likely time, and the range the pace it
// had lately spans.
struct TimeLeft {
  double seconds = 0;
  double low = 0, high = 0;
};

// The time left of a job of `total` steps from its history (oldest first,
// the last sample being now). It goes by the job's pace so far, from its
// first steps on, so a load that comes and goes moves it little; the range
// is the rest done as fast or as slow as the fastest or slowest stretch of
// the run as long as the rest, which also shows a machine that stays
// busier. None until a few seconds of steps tell.
std::optional<TimeLeft> estimate_time_left(const std::vector<PaceSample>& history, std::uint64_t total);

// "About 4:50 left" where the range is narrow enough for "about", else the
// range rounded outwards: "3:40 to 6:10 left".
std::string time_left_text(const TimeLeft& left);

struct ProgressView {
  std::optional<double> finished_elapsed;  // seconds, once the job ended
  // The job's pace so far (`PaceHistory::samples`); none: the average since
  // the start.
  std::vector<PaceSample> pace;
  std::chrono::steady_clock::time_point started;
  std::optional<std::string> stage;
  // How much of the stage before the first frame is done (0..1), when it
  // knows: the bar shows it until frames are written.
  std::optional<double> stage_share;
  std::uint64_t frames_done = 0;
  std::uint64_t frames_total = 1;
  double video_length = 0;  // seconds
  bool cancelling = false;
  bool sound = false;  // the sound alone: the steps are seconds of sound, not frames
};

// The bar's text and the two texts of the row under it, at `now`.
struct ProgressTexts {
  float fraction = 0;
  std::string bar;
  std::string frames;
  std::string speed;
};
ProgressTexts texts(const ProgressView& p, std::chrono::steady_clock::time_point now);

// The bar with its text, then "Frame … of …" and the speed under it.
void panel(ui_kit::Ui& ui, const ProgressView& p);


// A failed job's sheet: the message, "Try again" (primary) and "Close".
enum class FailedChoice { None, Retry, Close };
FailedChoice failed_sheet(ui_kit::Ui& ui, std::string_view key, std::string title, const std::string& message);

}  // namespace palvoro::export_progress
