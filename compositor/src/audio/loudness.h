#pragma once
// Loudness of an export's sound: measurement to EBU R128, a look-ahead peak
// limiter, the iterative normaliser and the master volume. All work on whole
// buffers of interleaved stereo 32-bit floats at 48 kHz; lengths are counts of
// floats (two per frame).

#include <cstddef>
#include <vector>

#include "base/src/error.h"

namespace palvoro {
struct AudioStyle;
}

namespace palvoro::audio {

inline constexpr unsigned kSampleRate = 48000;

struct LoudnessMeasure {
  double lufs = 0;  // integrated loudness; -inf for silence
  double true_peak_db = 0;  // dBTP; -240 for silence
};

struct LoudnessReport {
  double before_lufs = 0;
  double after_lufs = 0;
  double gain_db = 0;  // of the normalisation passes, the final trim not counted
  double true_peak_db = 0;
  bool limited = false;
};

Result<LoudnessMeasure> measure_loudness(const float* buffer, std::size_t length);

// Peak ceiling as a linear magnitude: from the style's true-peak limit with
// normalisation on (half a dB of headroom), else just under full scale.
float limiter_ceiling(const AudioStyle& style);

// One required gain per frame of [first, first + frames).
std::vector<float> limiter_gains(const float* buffer, std::size_t first, std::size_t frames, float ceiling);

// Brings every frame under the ceiling with a 5 ms look-ahead and an 80 ms
// release. Touches the buffer only when some frame is above the ceiling.
bool limit_peaks(float* buffer, std::size_t length, float ceiling);

Result<LoudnessReport> normalize_loudness(float* buffer, std::size_t length, const AudioStyle& style);

bool apply_master_volume(float* buffer, std::size_t length, const AudioStyle& style);

// The export's report, logged under "compositor": "loudness -20.0 LUFS →
// -16.0 LUFS (gain +4.0 dB), true peak -3.21 dBTP[, limited]".
std::string loudness_line(const LoudnessReport& report);

}  // namespace palvoro::audio
