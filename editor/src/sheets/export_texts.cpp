#include "editor/src/sheets/export_texts.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/theme.h"
#include "base/src/log.h"

namespace palvoro::export_texts {

std::string format_size(double bytes) {
  if (!std::isfinite(bytes) || bytes < 0) bytes = 0;
  const double mb = bytes / 1e6;
  if (mb >= 1000) return fmt::format("{:.2f} GB", mb / 1000);
  if (mb >= 100) return fmt::format("{:.0f} MB", mb);
  if (mb >= 1) return fmt::format("{:.1f} MB", mb);
  return fmt::format("{:.0f} KB", std::max(1.0, bytes / 1000));
}

std::string format_estimate(double bytes) {
  const double mb = std::max(0.0, bytes) / 1e6;
  if (mb >= 10) return fmt::format("\u2248 {:.0f} MB", mb);
  if (mb >= 1) return fmt::format("\u2248 {:.1f} MB", mb);
  return fmt::format("\u2248 {:.0f} KB", std::max(0.0, bytes) / 1000);
}

std::string format_seconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 1) return "under a second";
  if (seconds < 60) return fmt::format("{:.0f} s", std::ceil(seconds));
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::string format_clock(double ms) {
  if (!std::isfinite(ms)) ms = 0;
  const auto s = static_cast<std::uint64_t>(std::llround(std::max(ms, 0.0) / 1000));
  if (s > 3599) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

}  // namespace palvoro::export_texts

namespace palvoro::disk {
namespace {

std::mutex g_override_mutex;
std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> g_override;

}  // namespace

std::optional<std::uint64_t> free_bytes(const std::filesystem::path& path) {
  {
    std::lock_guard lock(g_override_mutex);
    if (g_override) return g_override(path);
  }
  std::filesystem::path at = path.empty() ? std::filesystem::path(".") : path;
  std::error_code ec;
  // A folder not made yet counts on the volume of the nearest one above it.
  while (!std::filesystem::is_directory(at, ec) && at.has_parent_path() && at.parent_path() != at)
    at = at.parent_path();
  struct statvfs st {};
  if (::statvfs(at.c_str(), &st) != 0) return std::nullopt;
  return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

FreeSpaceOverride::FreeSpaceOverride(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> fn) {
  std::lock_guard lock(g_override_mutex);
  g_override = std::move(fn);
}

FreeSpaceOverride::~FreeSpaceOverride() {
  std::lock_guard lock(g_override_mutex);
  g_override = nullptr;
}

}  // namespace palvoro::disk

namespace palvoro::export_progress {

using export_texts::format_seconds;
using export_texts::format_size;

std::string explain_disk_full(const std::filesystem::path& folder, const std::string& message) {
  const auto free = disk::free_bytes(folder);
  if (!free || *free >= 100'000'000) return message;
  log::line("editor", "export failed with the disk full: " + message);
  return fmt::format(
      "The disk is full ({} left), so the export couldn\u2019t be finished. Free up space or choose another folder, "
      "then try again.",
      format_size(double(*free)));
}

void PaceHistory::note(double elapsed, std::uint64_t done) {
  if (!std::isfinite(elapsed) || (!samples_.empty() && elapsed < samples_.back().elapsed)) return;
  // Every sample but the newest lies `spacing_` after the one before it;
  // the newest is the latest look, moved on while it is too soon for one more.
  // The last look with nothing done stays as it is: the frames began after it.
  const bool first_steps = samples_.size() >= 1 && samples_.back().done == 0 && done > 0;
  if (!first_steps && samples_.size() >= 2 && elapsed < samples_[samples_.size() - 2].elapsed + spacing_) {
    samples_.back() = {elapsed, done};
    return;
  }
  samples_.push_back({elapsed, done});
  if (samples_.size() <= kMost) return;
  // Every other sample goes, the first and the newest stay.
  std::vector<PaceSample> kept;
  kept.reserve(samples_.size() / 2 + 2);
  for (std::size_t i = 0; i + 1 < samples_.size(); i += 2) kept.push_back(samples_[i]);
  kept.push_back(samples_.back());
  samples_ = std::move(kept);
  spacing_ *= 2;
}

namespace {

// Steps done at `t` seconds, read between the samples around it (the job
// started with none done).
double done_at(const std::vector<PaceSample>& h, double t) {
  double t0 = 0, d0 = 0;
  for (const PaceSample& s : h) {
    if (s.elapsed >= t) {
      if (s.elapsed <= t0) return double(s.done);
      return d0 + (double(s.done) - d0) * (t - t0) / (s.elapsed - t0);
    }
    t0 = s.elapsed;
    d0 = double(s.done);
  }
  return d0;
}

}  // namespace

std::optional<TimeLeft> estimate_time_left(const std::vector<PaceSample>& history, std::uint64_t total) {
  if (history.empty()) return std::nullopt;
  const PaceSample now = history.back();
  if (now.done >= total) return TimeLeft{};
  // The steps begin after what comes before the first one (the export's
  // preparation): the pace counts from the last look with none done.
  double origin = 0;
  for (const PaceSample& s : history)
    if (s.done == 0 && s.elapsed < now.elapsed) origin = s.elapsed;
  const double ran = now.elapsed - origin;
  if (now.done == 0 || ran < 3) return std::nullopt;
  const double pace = double(now.done) / ran;
  const double steps = double(total - now.done);
  // The range: the rest going as fast or as slow as the fastest or slowest
  // stretch of the run as long as the rest (at most half the run). Over a
  // long rest a load that comes and goes evens out; over a short one, or
  // once the machine stays busier, it does not.
  const double length = std::clamp(steps / pace, std::min(5.0, ran / 2), ran / 2);
  // No estimate of a job's rest is closer than a tenth either way.
  double fastest = pace * 1.1, slowest = pace / 1.1;
  constexpr int kLooks = 32;
  for (int k = 0; k <= kLooks; ++k) {
    const double a = origin + (ran - length) * k / kLooks, b = a + length;
    const double part = (done_at(history, b) - done_at(history, a)) / length;
    fastest = std::max(fastest, part);
    slowest = std::min(slowest, part);
  }
  // And the pace of the last moments, which a change of load shows first.
  const double recent = std::min(std::max(5.0, ran / 8), ran / 2);
  const double lately = (double(now.done) - done_at(history, now.elapsed - recent)) / recent;
  fastest = std::max(fastest, lately);
  slowest = std::min(slowest, lately);
  // A stretch that stood still says little of the rest: the range reaches
  // at most four times the estimate.
  slowest = std::max(slowest, pace / 4);
  return TimeLeft{steps / pace, steps / fastest, steps / slowest};
}

std::string time_left_text(const TimeLeft& left) {
  if (left.high <= left.low * 1.5 || left.high - left.low <= 10)
    return fmt::format("About {} left", format_seconds(left.seconds));
  // Whole ten seconds, from two minutes on whole minutes, rounded outwards.
  const double step = left.low < 120 ? 10 : 60;
  const double low = std::floor(left.low / step) * step;
  const double high = std::ceil(left.high / step) * step;
  if (low <= 0) return fmt::format("Up to {} left", format_seconds(high));
  return fmt::format("{} to {} left", format_seconds(low), format_seconds(high));
}

ProgressTexts texts(const ProgressView& p, std::chrono::steady_clock::time_point now) {
  const double elapsed =
      p.finished_elapsed ? *p.finished_elapsed : std::chrono::duration<double>(now - p.started).count();
  const std::uint64_t total = std::max<std::uint64_t>(p.frames_total, 1);
  ProgressTexts t;
  t.fraction = std::clamp(float(double(p.frames_done) / double(total)), 0.0f, 1.0f);
  std::vector<PaceSample> history = p.pace;
  if (history.empty() || history.back().elapsed < elapsed) history.push_back({elapsed, p.frames_done});
  const std::optional<TimeLeft> left = estimate_time_left(history, total);
  if (p.cancelling) t.bar = "Cancelling\u2026";
  else if (p.frames_done > 0 && !left) t.bar = "Estimating time left\u2026";
  else if (p.frames_done > 0) t.bar = time_left_text(*left);
  else if (!p.stage) t.bar = "Preparing\u2026";
  else t.bar = *p.stage;
  t.frames = p.sound ? fmt::format("{} s of {} s of sound", p.frames_done, total)
                     : fmt::format("Frame {} of {}", p.frames_done, total);
  // Before the first frame a stage that knows its share moves the bar.
  if (p.frames_done == 0 && p.stage && p.stage_share && !p.cancelling) {
    const double share = std::clamp(*p.stage_share, 0.0, 1.0);
    t.fraction = static_cast<float>(share);
    t.frames = fmt::format("{:.0f} % done", std::floor(share * 100));
  }
  const double speed = elapsed > 0 ? t.fraction * p.video_length / elapsed : 0;
  t.speed = speed > 0 ? fmt::format("{:.1f}\u00d7 realtime \u00b7 {} elapsed", speed, format_seconds(elapsed))
                      : fmt::format("{} elapsed", format_seconds(elapsed));
  return t;
}

void panel(ui_kit::Ui& ui, const ProgressView& p) {
  namespace feedback = ui_kit::feedback;
  using ui_kit::AccessNode;
  using ui_kit::FontChoice;
  using ui_kit::FontFamily;
  using ui_kit::Palette;
  using ui_kit::Role;
  const ProgressTexts t = texts(p, std::chrono::steady_clock::now());
  const float width = std::max(1.0f, ui.max_rect().max.x - ui.cursor().x);
  ui.allocate({width, 4});
  feedback::progress_bar_widget(ui, feedback::progress_bar(t.fraction).with_label(t.bar).with_width(width));
  ui.allocate({width, 10});
  const ui_kit::Rect row = ui.allocate({width, 18});
  const Palette pal = ui_kit::theme(ui);
  const FontChoice font{FontFamily::Proportional, 12};
  const ui_kit::Vec2 left = ui.measure_text(t.frames, font);
  const ui_kit::Vec2 right = ui.measure_text(t.speed, font);
  ui.text({row.min.x, row.center().y - left.y / 2}, t.frames, font, pal.text_secondary);
  ui.text({row.max.x - right.x, row.center().y - right.y / 2}, t.speed, font, pal.text_secondary);
  AccessNode n;
  n.role = Role::Label;
  n.label = t.frames + " \u00b7 " + t.speed;
  ui.access(std::move(n));
}

FailedChoice failed_sheet(ui_kit::Ui& ui, std::string_view key, std::string title, const std::string& message) {
  namespace sheet = ui_kit::sheet;
  const sheet::Sheet sh = sheet::width(sheet::make(key, std::move(title)), 480);
  auto shown = sheet::show(
      sh, ui,
      [&](ui_kit::Ui& body) {
        ui_kit::wrapped_text(body, message, ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 13},
                             ui_kit::theme(body).text);
      },
      [&](ui_kit::Ui& footer) {
        FailedChoice c = FailedChoice::None;
        if (ui_kit::button_ui(footer, ui_kit::KitButton("Try again").with_kind(ui_kit::ButtonKind::Primary)).clicked)
          c = FailedChoice::Retry;
        if (ui_kit::button_ui(footer, ui_kit::KitButton("Close")).clicked) c = FailedChoice::Close;
        return c;
      });
  const FailedChoice c = shown.footer.value_or(FailedChoice::None);
  if (c == FailedChoice::None && shown.close) return FailedChoice::Close;
  return c;
}

}  // namespace palvoro::export_progress
