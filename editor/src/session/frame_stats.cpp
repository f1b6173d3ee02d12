/*
 * Measures how long the editor's frames take and reports it as CSV rows, a periodic log line and a
 * box drawn over the preview. `record` turns clock readings into a sample and `record_sample` puts
 * it in a fixed-size ring, from which `recent` restores time order for both the summary and the
 * overlay. Measuring is on when asked for or when the CSV log could be opened.
 */
#include "editor/src/session/frame_stats.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"
#include "base/src/env.h"
#include "base/src/log_print.h"

namespace palvoro {
namespace {

// The columns follow the order in which `record_sample` formats a row; change both together.
constexpr std::string_view kHeader = "ui_ms,preview_ms,interval_ms,playing\n";

// fwrite already continues after partial writes; an interrupted write is
// tried again.
bool write_all(std::FILE* f, std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::fwrite(text.data(), 1, text.size(), f);
    text.remove_prefix(n);
    if (!text.empty()) {
      if (errno != EINTR) return false;
      std::clearerr(f);
    }
  }
  // Flushing on each call hands the row to the system at once, so rows written so far survive a
  // crash of the editor.
  return std::fflush(f) == 0;
}

// Takes the nearest rank without interpolating, on its own sorted copy. With 20 values p95 gives
// 0.95 * 19 + 0.5 = 18.55, so index 18, the second largest. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

}  // namespace

// Unset and exactly "0" mean off; any other text, even an empty one, means on.
bool frame_stats_switch(const char* value) { return value != nullptr && std::strcmp(value, "0") != 0; }

EditorOptions EditorOptions::from_env() {
  EditorOptions o;
  o.frame_stats = editor_start::frame_stats_switch();
  return o;
}

FrameStats::FrameStats(bool enabled) : summary_clock_(std::chrono::steady_clock::now()) {
  if (const char* path = env_value("PALVORO_FRAME_STATS_LOG", "HBRS_FRAME_STATS_LOG"); path != nullptr && *path != '\0') {
    // Mode "w" empties a log left by an earlier run.
    log_ = std::fopen(path, "w");
    // A log that can't take its header is dropped, and then counts as no log when `enabled_` is
    // set below.
    if (log_ && !write_all(log_, kHeader)) {
      std::fclose(log_);
      log_ = nullptr;
    }
  }
  ring_.reserve(kRing);
  enabled_ = enabled || log_ != nullptr;
}

FrameStats::~FrameStats() {
  if (log_) std::fclose(log_);
}

// Call at the end of the frame's work: `ui_ms` runs from `frame_start` to now, while the interval
// runs from one frame's start to the next. The first frame has no predecessor and gets 0.
void FrameStats::record(std::chrono::steady_clock::time_point frame_start, double preview_ms, bool playing) {
  const auto now = std::chrono::steady_clock::now();
  FrameSample s;
  s.ui_ms = std::chrono::duration<double, std::milli>(now - frame_start).count();
  s.preview_ms = preview_ms;
  s.interval_ms =
      previous_frame_ ? std::chrono::duration<double, std::milli>(frame_start - *previous_frame_).count() : 0.0;
  s.playing = playing;
  // Kept up to date even while measuring is off, since the check for that sits in `record_sample`.
  previous_frame_ = frame_start;
  record_sample(s, now);
}

void FrameStats::record_sample(FrameSample s, std::chrono::steady_clock::time_point now) {
  if (!enabled_) return;
  if (ring_.size() < kRing) {
    ring_.push_back(s);
  } else {
    ring_[next_] = s;
  }
  // Advances while the ring fills too, so it is back at 0 when the ring is full and from then on
  // points at the oldest sample, the next to be replaced.
  next_ = (next_ + 1) % kRing;
  count_ = std::min(count_ + 1, kRing);
  if (log_) {
    write_all(log_, fmt::format("{:.3f},{:.3f},{:.3f},{}\n", s.ui_ms, s.preview_ms, s.interval_ms, s.playing ? "true" : "false"));
  }
  // The first summary comes more than five seconds after construction. It covers all samples in
  // the ring, not just those since the last one.
  if (now - summary_clock_ > std::chrono::seconds(5)) {
    summary_clock_ = now;
    palvoro::log::print("%s\n", summary().c_str());
  }
}

std::vector<FrameSample> FrameStats::recent() const {
  std::vector<FrameSample> out;
  out.reserve(count_);
  // With a ring of 4 and five samples recorded, the slots hold 5, 2, 3, 4 and `next_` is 1, so
  // reading from there gives 2, 3, 4, 5. A ring still filling starts at slot 0.
  const std::size_t start = ring_.size() < kRing ? 0 : next_;
  for (std::size_t i = 0; i < ring_.size(); ++i) out.push_back(ring_[(start + i) % ring_.size()]);
  return out;
}

std::string FrameStats::summary() const {
  const std::vector<FrameSample> samples = recent();
  std::vector<double> ui;
  std::vector<double> interval;
  std::size_t slow = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ui.push_back(samples[i].ui_ms);
    // The oldest sample's interval reaches back to a frame no longer kept.
    if (i > 0) interval.push_back(samples[i].interval_ms);
    if (samples[i].ui_ms > 16.7) ++slow;
  }
  return fmt::format(
      "editor frames: ui p50 {:.2f} / p95 {:.2f} / p99 {:.2f} ms \u00b7 interval p50 {:.1f} / p99 {:.1f} ms \u00b7 {} "
      "over 16.7 ms of {}",
      percentile(ui, 0.5), percentile(ui, 0.95), percentile(ui, 0.99), percentile(interval, 0.5),
      percentile(interval, 0.99), slow, ui.size());
}

namespace {

// `over` repeats the slow count from the last line as a number, so the overlay can choose a colour
// without parsing text.
struct OverlayFigures {
  std::vector<std::string> lines;
  std::size_t over = 0;
};

OverlayFigures overlay_figures(const std::vector<FrameSample>& samples) {
  std::vector<double> ui, preview, interval;
  std::size_t slow = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ui.push_back(samples[i].ui_ms);
    preview.push_back(samples[i].preview_ms);
    if (i > 0) interval.push_back(samples[i].interval_ms);
    if (samples[i].ui_ms > 16.7) ++slow;
  }
  const double interval_p50 = percentile(interval, 0.5);
  // Taken from the median interval, so one long stall hardly moves it: 20 ms gives 50 fps. With
  // fewer than two samples there is no interval and it shows 0.
  const double fps = interval_p50 > 0 ? 1000 / interval_p50 : 0;
  return {{fmt::format("{:>5.1f} fps   interval p99 {:>5.1f} ms", fps, percentile(interval, 0.99)),
           fmt::format("ui      p50 {:>5.2f}  p99 {:>5.2f} ms", percentile(ui, 0.5), percentile(ui, 0.99)),
           fmt::format("preview p50 {:>5.2f}  p99 {:>5.2f} ms", percentile(preview, 0.5), percentile(preview, 0.99)),
           fmt::format("over budget {:>4} / {}", slow, ui.size())},
          slow};
}

}  // namespace

void FrameStats::overlay(ui_kit::Ui& ui, const ui_kit::Rect& preview) const {
  const OverlayFigures figures = overlay_figures(recent());
  // Sits 10 inside the preview's top right corner: a right edge at 1000 puts the box from 738 to
  // 990.
  const ui_kit::Rect box = ui_kit::Rect::from_size({preview.max.x - 10 - 252, preview.min.y + 10}, {252, 78});
  ui_kit::Ui top = ui.child(box);
  top.set_layer(ui_kit::Layer::Foreground);
  top.rect(box, 8, ui_kit::Color{0, 0, 0, 170}, 0, {});
  const ui_kit::Palette p = ui_kit::theme(top);
  const ui_kit::FontChoice mono = ui_kit::mono_font(11, false);
  // Each line centred on its anchor, 14, 30, 46 and 62 below the top.
  for (std::size_t i = 0; i < figures.lines.size(); ++i) {
    const float y = box.min.y + 14 + 16 * static_cast<float>(i) - top.measure_text(figures.lines[i], mono).y / 2;
    // Index 3 is the over-budget line, so its place in `overlay_figures` matters; it takes the
    // warning colour once a single kept frame was slow.
    top.text({box.min.x + 10, y}, figures.lines[i], mono, i == 3 && figures.over > 0 ? p.warning : p.text);
  }
}

namespace editor_start {

bool frame_stats_switch() { return palvoro::frame_stats_switch(env_value("PALVORO_FRAME_STATS", "HBRS_FRAME_STATS")); }

}  // namespace editor_start

}  // namespace palvoro
