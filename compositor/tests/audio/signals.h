#pragma once
// Synthetic test sound with known answers, and small measurements of it.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace palvoro::audio_test {

// Interleaved stereo sine, the same on both sides.
inline std::vector<float> stereo_sine(double hz, double amplitude, std::size_t frames, double rate = 48000,
                                      double phase = 0) {
  std::vector<float> out(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase));
    out[2 * i] = v;
    out[2 * i + 1] = v;
  }
  return out;
}

// Root mean square of the left channel over frames [from, to).
inline double rms_left(std::span<const float> s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[2 * i]) * s[2 * i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double db(double v) { return 20.0 * std::log10(v); }

// Frequency of the left channel over frames [from, to) from its rising zero
// crossings, interpolated between samples.
inline double frequency_left(std::span<const float> s, std::size_t from, std::size_t to, double rate = 48000) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    const double a = s[2 * (i - 1)], b = s[2 * i];
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

inline float peak_abs(std::span<const float> s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

}  // namespace palvoro::audio_test
