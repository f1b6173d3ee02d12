#include "compositor/src/audio/time_stretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace palvoro::audio {
namespace {

constexpr std::size_t kPiece = 2048;
constexpr std::size_t kHop = 1024;
constexpr int kCandidates = 256;
constexpr int kCandidateStep = 4;
constexpr int kCompare = 512;

std::size_t saturating_round(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(std::llround(v));
}

std::int64_t saturating_round_signed(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::llround(v);
}

const std::array<float, kPiece>& hann() {
  static const std::array<float, kPiece> w = [] {
    std::array<float, kPiece> a{};
    for (std::size_t j = 0; j < kPiece; ++j)
      a[j] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / kPiece);
    return a;
  }();
  return w;
}

}  // namespace

std::vector<float> time_stretch(const float* input, std::size_t length, double speed) {
  const std::size_t n = length / 2;
  const std::size_t m = saturating_round(static_cast<double>(n) / speed);
  if (n == 0 || std::fabs(speed - 1.0) < 1e-9) {
    std::vector<float> out(input, input + 2 * n);
    if (out.size() < 2 * m) out.resize(2 * m, 0.0f);
    return out;
  }
  // A speed so small that the output could not be held gives no sound.
  if (m > (std::size_t{1} << 40)) return {};

  const auto& w = hann();
  std::vector<float> acc(2 * m + 2 * kPiece, 0.0f);
  const std::size_t acc_frames = acc.size() / 2;
  auto mono = [&](std::int64_t f) -> float {
    if (f < 0 || static_cast<std::size_t>(f) >= n) return 0.0f;
    return input[2 * f] + input[2 * f + 1];
  };

  std::int64_t u_prev = 0;
  for (std::size_t k = 0; kHop * k < m; ++k) {
    std::int64_t u = 0;
    if (k > 0) {
      const std::int64_t c = saturating_round_signed(static_cast<double>(k) * kHop * speed);
      std::int64_t best = c;
      float best_score = -3.4028235e38f;
      for (int i = 0; i < kCandidates; ++i) {
        const std::int64_t s = c - kCandidates * kCandidateStep / 2 + static_cast<std::int64_t>(i) * kCandidateStep;
        float score = 0;
        for (int j = 0; j < kCompare; ++j)
          score += mono(u_prev + static_cast<std::int64_t>(kHop) + 4 * j) * mono(s + 4 * j);
        if (score > best_score) {
          best_score = score;
          best = s;
        }
      }
      u = std::max<std::int64_t>(best, 0);
    }
    const std::size_t out_at = kHop * k;
    for (std::size_t j = 0; j < kPiece; ++j) {
      const std::size_t in = static_cast<std::size_t>(u) + j;
      if (in >= n || out_at + j >= acc_frames) break;
      acc[2 * (out_at + j)] += w[j] * input[2 * in];
      acc[2 * (out_at + j) + 1] += w[j] * input[2 * in + 1];
    }
    u_prev = u;
  }

  for (std::size_t j = 0; j < std::min(m, kHop); ++j) {
    const float d = std::max(w[j], 0.001f);
    acc[2 * j] /= d;
    acc[2 * j + 1] /= d;
  }
  acc.resize(std::min(2 * m, acc.size()));
  return acc;
}

}  // namespace palvoro::audio
