// The peak pyramid.

#include "editor/src/timeline/peaks.h"

#include <algorithm>
#include <cmath>

namespace palvoro::peaks {

namespace {

// The larger of the two, never below 0; a NaN counts as nothing.
float larger(float a, float b) {
  float out = 0;
  if (a > out) out = a;
  if (b > out) out = b;
  return out;
}

}  // namespace

Pyramid build_pyramid(const std::vector<float>& peaks) {
  Pyramid p{peaks};
  while (p.back().size() >= 2) {
    const std::vector<float>& below = p.back();
    std::vector<float> next((below.size() + 1) / 2);
    for (std::size_t i = 0; i < next.size(); ++i) {
      next[i] = 2 * i + 1 < below.size() ? larger(below[2 * i], below[2 * i + 1]) : larger(below[2 * i], 0);
    }
    p.push_back(std::move(next));
  }
  return p;
}

float range_peak(const Pyramid& pyramid, double from_ms, double to_ms) {
  if (pyramid.empty()) return 0;
  const double a = std::isnan(from_ms) ? 0 : std::max(from_ms / 10, 0.0);
  const double b = std::isnan(to_ms) ? a + 1 : std::max(to_ms / 10, a + 1);
  const double span = std::max(b - a, 1.0);
  const double log = std::isfinite(span) ? std::floor(std::log2(span)) : static_cast<double>(pyramid.size() - 1);
  const auto level = static_cast<std::size_t>(std::min(log, static_cast<double>(pyramid.size() - 1)));
  const std::vector<float>& values = pyramid[level];
  const double w = std::ldexp(1.0, static_cast<int>(level));
  const double n = static_cast<double>(values.size());
  const double first = std::floor(a / w);
  const double last = std::max(std::ceil(b / w), first + 1);
  const auto lo = static_cast<std::size_t>(std::clamp(first, 0.0, n));
  const auto hi = static_cast<std::size_t>(std::clamp(last, 0.0, n));
  float best = 0;
  for (std::size_t i = lo; i < hi; ++i) best = larger(best, values[i]);
  return best;
}

}  // namespace palvoro::peaks

namespace palvoro::audio {

std::vector<float> chunk_peaks(std::span<const float> samples, std::size_t chunk) {
  chunk = std::max<std::size_t>(chunk, 1);
  std::vector<float> out;
  out.reserve((samples.size() + chunk - 1) / chunk);
  for (std::size_t i = 0; i < samples.size(); i += chunk) {
    float peak = 0;
    for (std::size_t j = i; j < std::min(i + chunk, samples.size()); ++j) {
      const float v = std::abs(samples[j]);
      if (v > peak) peak = v;  // false for NaN
    }
    out.push_back(peak);
  }
  return out;
}

}  // namespace palvoro::audio
