#pragma once
// Where somebody speaks: one-second analysis windows with a speech
// confidence, merged speech intervals on the recording's timeline, their
// spans on the output timeline and the pause gain that quiets what lies
// between them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {
struct Slice;
}

namespace palvoro::speech {

struct Window {
  double start = 0;  // seconds on the recording's source timeline
  double end = 0;
  double confidence = 0;  // 0 to 1
  double noise = 0;
  bool operator==(const Window&) const = default;
};

PV_JSON(Window);

// The cache file's record.
struct Cached {
  std::vector<Window> windows;
};
PV_JSON(Cached);

using Interval = std::pair<double, double>;  // seconds, start <= end

// Measures 16 kHz mono sound (full scale ±1) into 10 ms frames, each with a
// speech flag and a level, and the frames into windows.
class Meter {
 public:
  Meter();
  ~Meter();
  Meter(Meter&&) noexcept;
  Meter& operator=(Meter&&) noexcept;

  void feed_16k(std::span<const float> mono);
  // Interleaved stereo at 48 kHz, three frames to one 16 kHz sample; the
  // last group of a call may be shorter.
  void feed_48k_stereo(std::span<const float> stereo);
  std::vector<Window> windows() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The windows of 16 kHz mono samples already in memory.
std::vector<Window> measure_samples(std::span<const float> samples);

// Windows with confidence >= 0.25 merged across gaps under 3 s, then padded
// by 0.3 s on both sides within [0, total_s].
std::vector<Interval> merge_windows(std::span<const Window> windows, double total_s);

// The cache file's compact JSON form of a window list, and its reader (an
// object or a one-element array; windows as objects or four-element arrays;
// unknown keys skipped, repeated keys and trailing text refused).
std::string windows_json(std::span<const Window> windows);
Result<std::vector<Window>> parse_windows_json(std::string_view text);

// Output-timeline frame ranges at 48 kHz, end exclusive, sorted, more than
// 480 frames apart.
struct SpeechSpans {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;

  std::vector<float> pause_gains(std::uint64_t first, std::size_t count) const;
};

// The pause gain at distance `d` frames from speech.
float pause_gain_for_distance(std::uint64_t d);

SpeechSpans output_spans(std::span<const Interval> intervals, std::span<const Slice> slices);

}  // namespace palvoro::speech
