#include "compositor/src/audio/loudness.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include <ebur128.h>
#include <fmt/format.h>

#include "base/src/cores.h"
#include "base/src/fork_join.h"
#include "compositor/src/style/audio.h"

namespace palvoro::audio {
namespace {

constexpr std::size_t kLookahead = 240;          // frames after the current one (5 ms)
constexpr float kRelease = 0.00026035309f;       // 1 - e^(-1/3840): 80 ms at 48 kHz
constexpr double kMaxPassGainDb = 30.0;

struct MeterDeleter {
  void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};

Error meter_error(int code, const char* step) {
  return Error(fmt::format("loudness meter: {} failed (code {})", step, code));
}

void scale(float* buffer, std::size_t length, float gain) {
  for (std::size_t i = 0; i < length; ++i) buffer[i] *= gain;
}

double clamp_gain(double g) { return std::clamp(g, -kMaxPassGainDb, kMaxPassGainDb); }

}  // namespace

namespace {

// Long buffers are measured in pieces on several threads, one meter each; the
// gated loudness is taken over the blocks of all pieces together.
constexpr std::size_t kMinPieceFrames = std::size_t{20} * kSampleRate;

std::size_t piece_count(std::size_t frames) {
  const std::size_t cores = std::clamp<std::size_t>(usable_cores(), 1, 8);
  return std::clamp<std::size_t>(frames / kMinPieceFrames, 1, cores);
}

using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

Status feed(ebur128_state* meter, const float* buffer, std::size_t first, std::size_t end) {
  constexpr std::size_t kFeed = 1 << 16;  // keeps the meter's own buffers small
  for (std::size_t at = first; at < end; at += kFeed) {
    const std::size_t n = std::min(kFeed, end - at);
    if (int rc = ebur128_add_frames_float(meter, buffer + 2 * at, n); rc != EBUR128_SUCCESS)
      return fail(meter_error(rc, "feeding sound"));
  }
  return ok();
}

struct Measured {
  double lufs = 0;
  double peak = 0;  // linear; 0 unless asked for
};

// The true peak: each channel oversampled four times by a 49-tap
// Hann-windowed sinc (the interpolator of the EBU R128 meter, zero taps left
// out), the largest magnitude of the result. `first` may be inside a longer
// buffer: the filter then starts from the frames before it.
struct TruePeakFilter {
  // Phases 1..3; phase 0 is the input sample itself.
  std::array<std::array<float, 12>, 3> coeff{};
  std::array<std::array<int, 12>, 3> delay{};
  TruePeakFilter() {
    std::array<int, 3> count{};
    for (int j = 0; j < 49; ++j) {
      const double m = j - 24.0;
      double c = std::fabs(m) < 1e-9 ? 1.0 : std::sin(m * std::numbers::pi / 4) / (m * std::numbers::pi / 4);
      c *= 0.5 * (1 - std::cos(2 * std::numbers::pi * j / 48.0));
      const int f = j % 4;
      if (f == 0 || std::fabs(c) <= 1e-9) continue;
      coeff[f - 1][count[f - 1]] = static_cast<float>(c);
      delay[f - 1][count[f - 1]] = j / 4;
      ++count[f - 1];
    }
  }
};

constexpr std::size_t kPeakBlock = 4096;

// A fixed count and no aliasing let the compiler run this on vector lanes.
void multiply_add(float* __restrict acc, const float* __restrict src, float c) {
  for (std::size_t i = 0; i < kPeakBlock; ++i) acc[i] += c * src[i];
}

// Lane by lane, so that it vectorises too; the lanes are reduced at the end.
void keep_larger(float* __restrict maxes, const float* __restrict v) {
  for (std::size_t i = 0; i < kPeakBlock; ++i) {
    const float a = std::fabs(v[i]);
    maxes[i] = a > maxes[i] ? a : maxes[i];
  }
}

double true_peak(const float* buffer, std::size_t first, std::size_t end) {
  static const TruePeakFilter filter;
  constexpr std::size_t kHistory = 12, kBlock = kPeakBlock;
  std::vector<float> x(kHistory + kBlock), acc(kBlock), maxes(kBlock, 0.0f);
  float peak = 0;
  for (unsigned ch = 0; ch < 2; ++ch) {
    for (std::size_t h = 0; h < kHistory; ++h) {
      const std::size_t back = kHistory - h;
      x[h] = first >= back ? buffer[2 * (first - back) + ch] : 0.0f;
    }
    for (std::size_t at = first; at < end; at += kBlock) {
      const std::size_t n = std::min(kBlock, end - at);
      for (std::size_t i = 0; i < n; ++i) x[kHistory + i] = buffer[2 * (at + i) + ch];
      const bool whole = n == kBlock;
      auto take = [&](const float* v) {
        if (whole) {
          keep_larger(maxes.data(), v);
          return;
        }
        for (std::size_t i = 0; i < n; ++i) {
          const float a = std::fabs(v[i]);
          peak = a > peak ? a : peak;
        }
      };
      take(x.data() + kHistory);
      for (std::size_t f = 0; f < 3; ++f) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (std::size_t k = 0; k < 12; ++k) {
          multiply_add(acc.data(), x.data() + kHistory - filter.delay[f][k], filter.coeff[f][k]);
        }
        take(acc.data());
      }
      // Keep the last frames as the next block's history.
      std::copy(x.begin() + static_cast<std::ptrdiff_t>(n), x.begin() + static_cast<std::ptrdiff_t>(n + kHistory), x.begin());
    }
  }
  for (float m : maxes) peak = m > peak ? m : peak;
  return peak;
}

Result<Measured> measure(const float* buffer, std::size_t length, bool with_peak) {
  const std::size_t frames = length / 2;
  const std::size_t pieces = piece_count(frames);
  std::vector<Meter> meters;
  for (std::size_t k = 0; k < pieces; ++k) {
    meters.emplace_back(ebur128_init(2, kSampleRate, EBUR128_MODE_I));
    if (!meters.back()) return fail("loudness meter: creating the meter failed");
  }
  std::vector<Status> results(pieces);
  std::vector<double> peaks(pieces, 0.0);
  auto run = [&](std::size_t k) {
    const std::size_t a = frames * k / pieces, b = frames * (k + 1) / pieces;
    results[k] = feed(meters[k].get(), buffer, a, b);
    if (with_peak) peaks[k] = true_peak(buffer, a, b);
  };
  fork_join("loudness meter", pieces, pieces, run);
  for (auto& r : results) {
    if (!r) return fail(std::move(r.error()));
  }
  std::vector<ebur128_state*> states;
  for (auto& m : meters) states.push_back(m.get());
  Measured out;
  if (int rc = ebur128_loudness_global_multiple(states.data(), states.size(), &out.lufs); rc != EBUR128_SUCCESS)
    return fail(meter_error(rc, "reading the loudness"));
  for (double p : peaks) out.peak = std::max(out.peak, p);
  return out;
}

double peak_db(double peak) { return 20.0 * std::log10(std::max(peak, 1e-12)); }

}  // namespace

Result<LoudnessMeasure> measure_loudness(const float* buffer, std::size_t length) {
  auto m = measure(buffer, length, true);
  if (!m) return fail(std::move(m.error()));
  return LoudnessMeasure{m->lufs, peak_db(m->peak)};
}

float limiter_ceiling(const AudioStyle& style) {
  if (!style.normalize) return 0.999f;
  return std::pow(10.0f, (static_cast<float>(style.true_peak_db) - 0.5f) / 20.0f);
}

std::vector<float> limiter_gains(const float* buffer, std::size_t first, std::size_t frames, float ceiling) {
  std::vector<float> q(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const float l = std::fabs(buffer[2 * (first + i)]);
    const float r = std::fabs(buffer[2 * (first + i) + 1]);
    const float peak = std::isnan(r) ? l : std::max(l, r);
    q[i] = peak > ceiling ? ceiling / peak : 1.0f;
  }
  return q;
}

bool limit_peaks(float* buffer, std::size_t length, float ceiling) {
  const std::size_t frames = length / 2;
  // Most buffers need nothing: find the first frame that does before
  // allocating anything.
  std::size_t first_over = frames;
  for (std::size_t i = 0; i < frames; ++i) {
    const float l = std::fabs(buffer[2 * i]), r = std::fabs(buffer[2 * i + 1]);
    const float peak = std::isnan(r) ? l : std::max(l, r);
    const float q = peak > ceiling ? ceiling / peak : 1.0f;
    if (!(q >= 1.0f)) {
      first_over = i;
      break;
    }
  }
  if (first_over == frames) return false;
  // Frames more than the look-ahead before the first one over the ceiling
  // keep a gain of exactly 1.
  const std::size_t from = first_over > kLookahead ? first_over - kLookahead : 0;
  const std::size_t count = frames - from;
  std::vector<float> q = limiter_gains(buffer, from, count, ceiling);

  // p[i] = min(q[i .. i + 240]), from the last frame back, with a monotonic
  // queue of frame indices (a ring of at most 241 entries) whose gains rise
  // from front to back.
  std::vector<float> p(count);
  std::vector<std::size_t> ring(kLookahead + 2);
  const std::size_t cap = ring.size();
  std::size_t head = 0, size = 0;  // front at head, back at head + size - 1
  for (std::size_t i = count; i-- > 0;) {
    while (size > 0 && q[ring[(head + size - 1) % cap]] >= q[i]) --size;
    ring[(head + size) % cap] = i;
    ++size;
    while (ring[head] > i + kLookahead) {
      head = (head + 1) % cap;
      --size;
    }
    p[i] = q[ring[head]];
  }

  float g = 1.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const float w = g + (1.0f - g) * kRelease;
    g = std::isnan(p[i]) ? w : std::min(w, p[i]);
    buffer[2 * (from + i)] *= g;
    buffer[2 * (from + i) + 1] *= g;
  }
  return true;
}

Result<LoudnessReport> normalize_loudness(float* buffer, std::size_t length, const AudioStyle& style) {
  // Passes measure the loudness alone; the true peak is read only on the
  // measurement that ends the passes, which is the one the final trim needs
  // (measuring the unchanged buffer again would give the same figures).
  auto first = measure(buffer, length, false);
  if (!first) return fail(first.error());
  LoudnessReport report;
  report.before_lufs = first->lufs;
  if (!std::isfinite(first->lufs)) {
    auto silent = measure_loudness(buffer, length);
    if (!silent) return fail(silent.error());
    report.after_lufs = silent->lufs;
    report.true_peak_db = silent->true_peak_db;
    return report;
  }

  const double target = style.target_lufs;
  const float ceiling = limiter_ceiling(style);
  double g = clamp_gain(target - first->lufs);
  double total = 0;
  bool limited = false;
  std::optional<LoudnessMeasure> last;
  for (int pass = 0; pass < 4; ++pass) {
    if (pass > 0 && total != 0 && std::fabs(g) < 0.3) break;
    scale(buffer, length, std::pow(10.0f, static_cast<float>(g) / 20.0f));
    limited |= limit_peaks(buffer, length, ceiling);
    auto m = measure(buffer, length, false);
    if (!m) return fail(m.error());
    total += g;
    g = clamp_gain(target - m->lufs);
    const bool ends = pass == 3 || (total != 0 && std::fabs(g) < 0.3);
    if (ends) {
      auto peak = measure(buffer, length, true);
      if (!peak) return fail(peak.error());
      last = LoudnessMeasure{peak->lufs, peak_db(peak->peak)};
    }
  }
  if (!last) {
    auto m = measure_loudness(buffer, length);
    if (!m) return fail(m.error());
    last = *m;
  }
  if (last->true_peak_db > style.true_peak_db) {
    const double over = style.true_peak_db - last->true_peak_db - 0.05;
    scale(buffer, length, std::pow(10.0f, static_cast<float>(over) / 20.0f));
    auto again = measure_loudness(buffer, length);
    if (!again) return fail(again.error());
    last = *again;
  }
  report.after_lufs = last->lufs;
  report.gain_db = total;
  report.true_peak_db = last->true_peak_db;
  report.limited = limited;
  return report;
}

bool apply_master_volume(float* buffer, std::size_t length, const AudioStyle& style) {
  const double raw = std::isfinite(style.master_volume) ? std::clamp(style.master_volume, 0.0, 2.0) : 1.0;
  const float v = static_cast<float>(raw);
  if (std::fabs(v - 1.0f) < 1e-6f) return false;
  scale(buffer, length, v);
  if (v > 1.0f) return limit_peaks(buffer, length, limiter_ceiling(style));
  return false;
}

std::string loudness_line(const LoudnessReport& report) {
  return fmt::format("loudness {:.1f} LUFS → {:.1f} LUFS (gain {:+.1f} dB), true peak {:.2f} dBTP{}",
                     report.before_lufs, report.after_lufs, report.gain_db, report.true_peak_db,
                     report.limited ? ", limited" : "");
}

}  // namespace palvoro::audio
