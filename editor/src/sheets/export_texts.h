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

// The pace of a job's last stretch: frames done at moments of the last
// `kWindowS` seconds, noted as frames come. A machine that gets busy halfway
// slows a job, and the time left then follows the pace it has now, not the
// average since its start.
class RecentPace {
 public:
  static constexpr double kWindowS = 20;
  void note(std::chrono::steady_clock::time_point now, std::uint64_t frames_done);
  // Seconds since `started` and frames done at the oldest moment of the
  // window, once the job has run longer than the window; none before.
  std::optional<std::pair<double, std::uint64_t>> earlier(std::chrono::steady_clock::time_point started,
                                                          std::chrono::steady_clock::time_point now) const;

 private:
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> samples_;
};

struct ProgressView {
  std::optional<double> finished_elapsed;  // seconds, once the job ended
  // From `RecentPace::earlier`: the time left follows the pace since then.
  std::optional<std::pair<double, std::uint64_t>> earlier;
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
