#pragma once
// What a recording run shares with the application while it runs: events
// other threads inject, the microphone tap for the capture windows' meters,
// the number of markers added, the microphone level and the frames captured.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "recording-format/src/input_events.h"

namespace palvoro {

// The last ten seconds of the microphone, mixed to mono, for whoever listens.
class MicTap {
 public:
  // Turning the tap off empties it.
  void set_on(bool on);
  bool is_on() const;
  // A block of interleaved samples; kept only while the tap is on.
  void push(const float* samples, std::size_t count, std::uint32_t sample_rate, std::uint32_t channels);
  // The rate and every kept sample, oldest first, emptying the tap; nothing
  // when it holds none.
  std::optional<std::pair<std::uint32_t, std::vector<float>>> take();

 private:
  mutable std::mutex mutex_;
  std::deque<float> samples_;
  std::uint32_t sample_rate_ = 0;
  bool on_ = false;
};

struct RecorderStatus {
  std::atomic<std::uint64_t> markers_added_count{0};
  std::atomic<float> mic_level_value{0.0f};
  std::atomic<std::uint64_t> captured_frames{0};
  // The last take (its session's index) whose first frame the segment
  // writer took, so that whoever tells of a start waits for the frames
  // being written; -1 before any.
  std::atomic<std::int64_t> writing_session{-1};
  // Frame times of the take at which the desktop sent no new picture, so the
  // last one stood (Wayland): neither captured nor lost.
  std::atomic<std::uint64_t> held_frames{0};
  // The person stopped sharing on the desktop's side (its screen-sharing
  // indicator): the recording ended there and was kept, as a Stop keeps it.
  std::atomic<bool> stopped_by_desktop{false};
  MicTap tap;

  std::uint64_t markers_added() const { return markers_added_count.load(); }
  float mic_level() const { return mic_level_value.load(); }

  // Events for the recording's event file, written by the session at its
  // next turn.
  void inject_event(InputEventKind kind);
  std::vector<InputEventKind> take_injected_events();

 private:
  std::mutex injected_mutex_;
  std::vector<InputEventKind> injected_;
};

}  // namespace palvoro
