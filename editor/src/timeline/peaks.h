#pragma once
// The loudest level between two times of a track, read from a pyramid of
// maxima over its 10 ms peak values: each level halves the one below, so a
// span is answered from the level whose values each cover about as much.

#include <cstddef>
#include <span>
#include <vector>

namespace palvoro::peaks {

// Level 0 is the peak list; each next level holds the larger of each pair
// (an odd last value alone), never below 0, a NaN giving way to the other.
using Pyramid = std::vector<std::vector<float>>;
Pyramid build_pyramid(const std::vector<float>& peaks);

// The largest value between `from_ms` and `to_ms`; 0 for an empty pyramid
// or nothing left of the audio there.
float range_peak(const Pyramid& pyramid, double from_ms, double to_ms);

}  // namespace palvoro::peaks

namespace palvoro::audio {

// The loudest sample of each run of `chunk` samples (the last may be
// shorter), as an absolute value from 0; NaN samples are passed over. The
// waveform lanes draw these.
std::vector<float> chunk_peaks(std::span<const float> samples, std::size_t chunk);

}  // namespace palvoro::audio
