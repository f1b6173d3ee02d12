#include "compositor/src/audio/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "base/src/cores.h"
#include "base/src/fork_join.h"

namespace palvoro::audio {
std::size_t zero_non_finite(std::span<float> samples) {
  std::size_t bad = 0;
  for (float& s : samples) {
    if (!std::isfinite(s)) {
      s = 0.0f;
      ++bad;
    }
  }
  return bad;
}

}  // namespace palvoro::audio

namespace palvoro::music {

std::vector<float> resample_to_48k(std::span<const float> samples, double rate) {
  if (std::fabs(rate - 48000.0) < 0.000001) return {samples.begin(), samples.end()};
  if (!std::isfinite(rate) || rate <= 0) return {};
  const double q = 48000.0 / rate;
  const std::size_t n = samples.size() / 2;
  const double out_d = std::round(static_cast<double>(n) * q);
  // Absurd rates (a few Hz) would ask for more sound than any song holds.
  if (!(out_d < static_cast<double>(std::size_t{1} << 40))) return {};
  const std::size_t out_frames = static_cast<std::size_t>(out_d);

  const double c = std::min(q, 1.0) * 0.97;
  const std::size_t h = static_cast<std::size_t>(std::ceil(24.0 / c));
  const std::size_t taps = 2 * h + 1;
  constexpr std::size_t kPhases = 512;
  std::vector<float> bank(kPhases * taps);
  constexpr double pi = std::numbers::pi;
  for (std::size_t p = 0; p < kPhases; ++p) {
    float* row = &bank[p * taps];
    float sum = 0;
    for (std::size_t k = 0; k < taps; ++k) {
      const double x = (static_cast<double>(k) - static_cast<double>(h)) - static_cast<double>(p) / kPhases;
      const double s = std::fabs(c * x) < 1e-9 ? 1.0 : std::sin(pi * c * x) / (pi * c * x);
      const double u = std::clamp(x / (static_cast<double>(h) + 1.0), -1.0, 1.0);
      const double t = (u + 1.0) / 2.0;
      const double w = 0.35875 - 0.48829 * std::cos(2 * pi * t) + 0.14128 * std::cos(4 * pi * t) -
                       0.01168 * std::cos(6 * pi * t);
      row[k] = static_cast<float>(c * s * w);
      sum += row[k];
    }
    for (std::size_t k = 0; k < taps; ++k) row[k] /= sum;
  }

  std::vector<float> out(2 * out_frames);
  const auto ni = static_cast<std::int64_t>(n);
  const auto hi = static_cast<std::int64_t>(h);
  auto convert = [&](std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
      const double t = static_cast<double>(j) / q;
      const double fi = std::floor(t);
      const auto i = static_cast<std::int64_t>(fi);
      const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>((t - fi) * kPhases), kPhases - 1);
      const float* row = &bank[p * taps];
      float l = 0, r = 0;
      const std::int64_t first = i - hi;
      const std::int64_t k0 = std::max<std::int64_t>(0, -first);
      const std::int64_t k1 = std::min<std::int64_t>(static_cast<std::int64_t>(taps), ni - first);
      for (std::int64_t k = k0; k < k1; ++k) {
        const std::size_t f = static_cast<std::size_t>(first + k);
        l += row[k] * samples[2 * f];
        r += row[k] * samples[2 * f + 1];
      }
      out[2 * j] = l;
      out[2 * j + 1] = r;
    }
  };
  // Every output frame depends on the input alone: long songs are converted
  // in pieces on several threads.
  const std::size_t pieces =
      std::clamp<std::size_t>(out_frames / (std::size_t{10} * 48000), 1,
                              std::clamp<std::size_t>(usable_cores(), 1, 8));
  fork_join("resample", pieces, pieces,
            [&](std::size_t k) { convert(out_frames * k / pieces, out_frames * (k + 1) / pieces); });
  return out;
}

std::vector<float> trim_silence(std::span<const float> samples) {
  const std::size_t frames = samples.size() / 2;
  auto quiet = [&](std::size_t i) {
    return std::fabs(samples[2 * i]) <= 0.0001f && std::fabs(samples[2 * i + 1]) <= 0.0001f;
  };
  std::size_t first = 0;
  while (first < frames && quiet(first)) ++first;
  if (first == frames) return {};
  std::size_t last = frames - 1;
  while (last > first && quiet(last)) --last;
  return {samples.begin() + 2 * first, samples.begin() + 2 * (last + 1)};
}

}  // namespace palvoro::music

namespace palvoro::levels {

float display_gain(std::span<const float> levels) {
  std::vector<float> maxima;
  for (std::size_t at = 0; at < levels.size(); at += 100) {
    float m = 0;
    for (std::size_t i = at; i < std::min(at + 100, levels.size()); ++i)
      if (levels[i] > m) m = levels[i];
    maxima.push_back(m);
  }
  if (maxima.empty()) return 1.0f;
  std::sort(maxima.begin(), maxima.end());
  const float v = maxima[static_cast<std::size_t>(std::lround(static_cast<double>(maxima.size() - 1) * 0.95))];
  if (v <= 0.0001f) return 1.0f;
  return std::clamp(1.0f / v, 1.0f, 16.0f);
}

}  // namespace palvoro::levels
