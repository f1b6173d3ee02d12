#include "compositor/src/audio/loudness.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

#include <ebur128.h>
#include <fmt/format.h>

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

Result<LoudnessMeasure> measure_loudness(const float* buffer, std::size_t length) {
  std::unique_ptr<ebur128_state, MeterDeleter> meter(
      ebur128_init(2, kSampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK));
  if (!meter) return fail("loudness meter: creating the meter failed");
  const std::size_t frames = length / 2;
  // Fed in pieces so that the meter's own buffers stay small.
  constexpr std::size_t kPiece = 1 << 16;
  for (std::size_t at = 0; at < frames; at += kPiece) {
    const std::size_t n = std::min(kPiece, frames - at);
    if (int rc = ebur128_add_frames_float(meter.get(), buffer + 2 * at, n); rc != EBUR128_SUCCESS)
      return fail(meter_error(rc, "feeding sound"));
  }
  LoudnessMeasure m;
  if (int rc = ebur128_loudness_global(meter.get(), &m.lufs); rc != EBUR128_SUCCESS)
    return fail(meter_error(rc, "reading the loudness"));
  double peak = 0;
  for (unsigned ch = 0; ch < 2; ++ch) {
    double tp = 0, sp = 0;
    if (int rc = ebur128_true_peak(meter.get(), ch, &tp); rc != EBUR128_SUCCESS)
      return fail(meter_error(rc, "reading the true peak"));
    if (int rc = ebur128_sample_peak(meter.get(), ch, &sp); rc != EBUR128_SUCCESS)
      return fail(meter_error(rc, "reading the sample peak"));
    peak = std::max({peak, tp, sp});
  }
  m.true_peak_db = 20.0 * std::log10(std::max(peak, 1e-12));
  return m;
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
  std::vector<float> q = limiter_gains(buffer, 0, frames, ceiling);
  const bool any = std::any_of(q.begin(), q.end(), [](float g) { return !(g >= 1.0f); });
  if (!any) return false;

  // p[i] = min(q[i .. i + 240]), from the last frame back, with a monotonic
  // queue of frame indices whose gains rise from front to back.
  std::vector<float> p(frames);
  std::deque<std::size_t> queue;
  for (std::size_t i = frames; i-- > 0;) {
    while (!queue.empty() && q[queue.back()] >= q[i]) queue.pop_back();
    queue.push_back(i);
    while (queue.front() > i + kLookahead) queue.pop_front();
    p[i] = q[queue.front()];
  }

  float g = 1.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    const float w = g + (1.0f - g) * kRelease;
    g = std::isnan(p[i]) ? w : std::min(w, p[i]);
    buffer[2 * i] *= g;
    buffer[2 * i + 1] *= g;
  }
  return true;
}

Result<LoudnessReport> normalize_loudness(float* buffer, std::size_t length, const AudioStyle& style) {
  auto first = measure_loudness(buffer, length);
  if (!first) return fail(first.error());
  LoudnessReport report;
  report.before_lufs = first->lufs;
  if (!std::isfinite(first->lufs)) {
    report.after_lufs = first->lufs;
    report.true_peak_db = first->true_peak_db;
    return report;
  }

  const double target = style.target_lufs;
  const float ceiling = limiter_ceiling(style);
  double g = clamp_gain(target - first->lufs);
  double total = 0;
  bool limited = false;
  for (int pass = 0; pass < 4; ++pass) {
    if (pass > 0 && total != 0 && std::fabs(g) < 0.3) break;
    scale(buffer, length, std::pow(10.0f, static_cast<float>(g) / 20.0f));
    limited |= limit_peaks(buffer, length, ceiling);
    auto m = measure_loudness(buffer, length);
    if (!m) return fail(m.error());
    total += g;
    g = clamp_gain(target - m->lufs);
  }

  auto last = measure_loudness(buffer, length);
  if (!last) return fail(last.error());
  if (last->true_peak_db > style.true_peak_db) {
    const double over = style.true_peak_db - last->true_peak_db - 0.05;
    scale(buffer, length, std::pow(10.0f, static_cast<float>(over) / 20.0f));
    last = measure_loudness(buffer, length);
    if (!last) return fail(last.error());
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
  return fmt::format("compositor: loudness {:.1f} LUFS → {:.1f} LUFS (gain {:+.1f} dB), true peak {:.2f} dBTP{}",
                     report.before_lufs, report.after_lufs, report.gain_db, report.true_peak_db,
                     report.limited ? ", limited" : "");
}

}  // namespace palvoro::audio
