#pragma once
// Sample-rate conversion to the mix's 48 kHz stereo, the trimming of silent
// song ends and the display gain of a level list.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace palvoro::audio {

// Replaces samples that are not finite numbers with 0; answers how many were.
std::size_t zero_non_finite(std::span<float> samples);

}  // namespace palvoro::audio

namespace palvoro::music {

// Windowed-sinc conversion of interleaved stereo at `rate` Hz to 48 kHz, with
// a 512-phase filter bank low-passed below the lower of the two Nyquist
// frequencies. A rate that is not a positive finite number gives no sound.
std::vector<float> resample_to_48k(std::span<const float> samples, double rate);

// The song without its quiet start and end (both sides within 0.0001).
std::vector<float> trim_silence(std::span<const float> samples);

}  // namespace palvoro::music

namespace palvoro::levels {

// 1 to 16: the gain that lifts the 95th-percentile peak of 100-level chunks
// to full scale; a loud list is never turned down.
float display_gain(std::span<const float> levels);

}  // namespace palvoro::levels
