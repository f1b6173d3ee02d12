#include "editor/src/sheets/export_texts.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/theme.h"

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
  std::fprintf(stderr, "editor: export failed with the disk full: %s\n", message.c_str());
  return fmt::format(
      "The disk is full ({} left), so the export couldn\u2019t be finished. Free up space or choose another folder, "
      "then try again.",
      format_size(double(*free)));
}

void RecentPace::note(std::chrono::steady_clock::time_point now, std::uint64_t frames_done) {
  // One sample a second at most, none older than the window needs.
  if (!samples_.empty() && now - samples_.back().first < std::chrono::seconds(1)) return;
  samples_.emplace_back(now, frames_done);
  const auto keep_from = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(kWindowS + 2));
  std::size_t drop = 0;
  while (drop + 1 < samples_.size() && samples_[drop + 1].first <= keep_from) ++drop;
  samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(drop));
}

std::optional<std::pair<double, std::uint64_t>> RecentPace::earlier(std::chrono::steady_clock::time_point started,
                                                                    std::chrono::steady_clock::time_point now) const {
  const auto window = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(kWindowS));
  if (now - started < window) return std::nullopt;
  for (const auto& [at, frames] : samples_)
    if (at >= now - window - std::chrono::seconds(2))
      return std::pair{std::chrono::duration<double>(at - started).count(), frames};
  return std::nullopt;
}

ProgressTexts texts(const ProgressView& p, std::chrono::steady_clock::time_point now) {
  const double elapsed =
      p.finished_elapsed ? *p.finished_elapsed : std::chrono::duration<double>(now - p.started).count();
  const std::uint64_t total = std::max<std::uint64_t>(p.frames_total, 1);
  ProgressTexts t;
  t.fraction = std::clamp(float(double(p.frames_done) / double(total)), 0.0f, 1.0f);
  const double rate = elapsed > 0.2 ? t.fraction / elapsed : 0;
  double remaining = rate > 0 ? (1 - t.fraction) / rate : std::nan("");
  // Once the job has run a while, its last stretch says how fast it goes now.
  if (p.earlier && elapsed - p.earlier->first >= 5 && p.frames_done > p.earlier->second && p.frames_done <= total) {
    const double per_second = double(p.frames_done - p.earlier->second) / (elapsed - p.earlier->first);
    remaining = double(total - p.frames_done) / per_second;
  }
  if (p.cancelling) t.bar = "Cancelling\u2026";
  else if (p.frames_done > 0 && !std::isfinite(remaining)) t.bar = "Estimating time left\u2026";
  else if (p.frames_done > 0) t.bar = fmt::format("About {} left", format_seconds(remaining));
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
