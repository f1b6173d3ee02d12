#pragma once
// How long each editor frame takes, for diagnosing a slow editor: a ring of
// the newest 600 samples, a summary on standard error every 5 s, and every
// sample as a CSV line when PALVORO_FRAME_STATS_LOG names a file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace palvoro::ui_kit {
class Ui;
struct Rect;
}  // namespace palvoro::ui_kit

namespace palvoro {

// The editor's start-up values, fixed when the editor is made. The
// application starts from `from_env` and switches on its own window
// controls, recording from the home screen and the painted-controls state.
struct EditorOptions {
  std::optional<std::uint8_t> preview_preference;
  bool preview_sound = true;
  bool autosave_allowed = true;
  bool own_window_controls = false;
  bool frame_stats = false;
  bool recording_from_home = false;
  bool painted_controls_state = false;
  bool spare_a = false;
  bool spare_b = false;

  // The defaults with `frame_stats` on when PALVORO_FRAME_STATS is set to
  // anything but "0" (an empty value counts as on).
  static EditorOptions from_env();
};
bool frame_stats_switch(const char* value);

struct FrameSample {
  double ui_ms = 0;
  double preview_ms = 0;
  double interval_ms = 0;
  bool playing = false;
};

class FrameStats {
 public:
  static constexpr std::size_t kRing = 600;

  // Opens the log named by PALVORO_FRAME_STATS_LOG when set; any failure leaves
  // the log off silently. Statistics are on when asked for or when the log
  // is open.
  explicit FrameStats(bool enabled);
  ~FrameStats();
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;

  bool enabled() const { return enabled_; }
  bool logging() const { return log_ != nullptr; }
  // One frame: the interface time measured from `frame_start` to now, the
  // preview time, the interval since the previous frame's start.
  void record(std::chrono::steady_clock::time_point frame_start, double preview_ms, bool playing);
  // The same with the times given (tests, and callers that measured already).
  void record_sample(FrameSample sample, std::chrono::steady_clock::time_point now);
  // The newest samples, oldest first.
  std::vector<FrameSample> recent() const;
  // "editor frames: ui p50 …" over the ring.
  std::string summary() const;
  // The box in the top right corner of `preview`: frame rate, interface and
  // preview times, frames over budget.
  void overlay(ui_kit::Ui& ui, const ui_kit::Rect& preview) const;

 private:
  std::FILE* log_ = nullptr;
  std::vector<FrameSample> ring_;  // capacity fixed at kRing
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::chrono::steady_clock::time_point summary_clock_;
  std::optional<std::chrono::steady_clock::time_point> previous_frame_;
  bool enabled_ = false;
};

namespace editor_start {
// PALVORO_FRAME_STATS: on when set to anything but "0" (empty counts as on).
bool frame_stats_switch();
}  // namespace editor_start

}  // namespace palvoro
