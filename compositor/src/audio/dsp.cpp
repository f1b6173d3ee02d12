#include "compositor/src/audio/dsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace palvoro::dsp {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;
constexpr double kButterworthQ = 0.70710678118654752;  // 1/sqrt(2)

struct Raw {
  double b0, b1, b2, a0, a1, a2;
};

Biquad normalised(Raw r) {
  Biquad q;
  q.b0 = r.b0 / r.a0;
  q.b1 = r.b1 / r.a0;
  q.b2 = r.b2 / r.a0;
  q.a1 = r.a1 / r.a0;
  q.a2 = r.a2 / r.a0;
  return q;
}

double coefficient(double ms) { return ms <= 0 ? 0.0 : std::exp(-1.0 / (ms / 1000.0 * kRate)); }

double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

double peak_threshold(const float* samples, std::size_t length) {
  float peak = 0;
  for (std::size_t i = 0; i < length; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-9)) - 12.0;
}

}  // namespace

void Biquad::process(float* samples, std::size_t length) {
  const std::size_t frames = length / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    const double xl = samples[2 * i];
    const double yl = b0 * xl + z1l;
    z1l = b1 * xl - a1 * yl + z2l;
    z2l = b2 * xl - a2 * yl;
    samples[2 * i] = static_cast<float>(yl);
    const double xr = samples[2 * i + 1];
    const double yr = b0 * xr + z1r;
    z1r = b1 * xr - a1 * yr + z2r;
    z2r = b2 * xr - a2 * yr;
    samples[2 * i + 1] = static_cast<float>(yr);
  }
}

Biquad high_pass(double f, double q) {
  const double w = 2 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalised({(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha});
}

Biquad low_pass(double f, double q) {
  const double w = 2 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalised({(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha});
}

Biquad peaking(double f, double q, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = 2 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalised({1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a});
}

Biquad low_shelf(double f, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = 2 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * kButterworthQ);
  const double s = 2 * std::sqrt(a) * alpha;
  return normalised({a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - s),
                     (a + 1) + (a - 1) * c + s, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - s});
}

Biquad high_shelf(double f, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = 2 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * kButterworthQ);
  const double s = 2 * std::sqrt(a) * alpha;
  return normalised({a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - s),
                     (a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s});
}

Biquad band_pass(double f, double q) {
  const double w = 2 * kPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return normalised({alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha});
}

std::vector<Biquad> preset_filters(TrackPreset preset) {
  switch (preset) {
    case TrackPreset::None:
      return {};
    case TrackPreset::Voice:
    case TrackPreset::NoiseReduction:
      return {high_pass(80, kButterworthQ), peaking(300, 1.0, -2), peaking(3500, 0.9, 2.5), high_shelf(10000, 1.5)};
    case TrackPreset::Podcast:
      return {high_pass(90, kButterworthQ), low_shelf(140, 2), peaking(350, 1.1, -3), peaking(4000, 0.8, 3)};
    case TrackPreset::Denoise:
      return {high_pass(80, 0.5412), high_pass(80, 1.3066)};
  }
  return {};
}

void run_cascade(std::vector<Biquad>& cascade, float* samples, std::size_t length) {
  for (Biquad& b : cascade) b.process(samples, length);
}

void Compressor::process(double& envelope, float* samples, std::size_t length) const {
  const double slope = 1.0 - 1.0 / std::max(ratio, 1.0);
  const double attack = coefficient(attack_ms);
  const double release = coefficient(release_ms);
  const std::size_t frames = length / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    const double peak = std::max(std::fabs(samples[2 * i]), std::fabs(samples[2 * i + 1]));
    const double over = 20.0 * std::log10(std::max(peak, 1e-9)) - threshold_db;
    double reduction = 0;
    if (2 * over < -knee_db) {
      reduction = 0;
    } else if (std::fabs(2 * over) <= knee_db) {
      reduction = (over + knee_db / 2) * (over + knee_db / 2) * slope / (2 * std::max(knee_db, 1e-9));
    } else {
      reduction = over * slope;
    }
    const double k = envelope < reduction ? attack : release;
    envelope = (envelope - reduction) * k + reduction;
    const auto g = static_cast<float>(db_to_gain(makeup_db - envelope));
    samples[2 * i] *= g;
    samples[2 * i + 1] *= g;
  }
}

double MonoSection::process(double x) {
  const double y = b0 * x + z1;
  z1 = b1 * x - a1 * y + z2;
  z2 = b2 * x - a2 * y;
  return y;
}

DeEsser DeEsser::design(double split_hz, double threshold_db, double max_reduction_db) {
  DeEsser d;
  d.low = low_pass(split_hz, kButterworthQ);
  const Biquad bp = band_pass(1.3 * split_hz, 1.2);
  d.detector.a1 = bp.a1;
  d.detector.a2 = bp.a2;
  d.detector.b0 = bp.b0;
  d.detector.b1 = bp.b1;
  d.detector.b2 = bp.b2;
  d.threshold_db = threshold_db;
  d.max_reduction_db = std::max(max_reduction_db, 0.0);
  return d;
}

void DeEsser::process(float* samples, std::size_t length) {
  constexpr double kEnvelopeRelease = 0.9989588756797245;
  constexpr double kFall = 0.9862071167439163;
  constexpr double kRise = 0.9996528380524371;
  const std::size_t frames = length / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    const double l = samples[2 * i], r = samples[2 * i + 1];
    const double o = std::fabs(detector.process((l + r) / 2));
    envelope = o > envelope ? o : (envelope - o) * kEnvelopeRelease + o;
    const double target =
        std::clamp((20.0 * std::log10(std::max(envelope, 1e-9)) - threshold_db) * -0.6, -max_reduction_db, 0.0);
    const double k = gain_db > target ? kFall : kRise;
    gain_db = (gain_db - target) * k + target;
    const double g = db_to_gain(gain_db);
    // The low band of each channel through its own state.
    const double yl = low.b0 * l + low.z1l;
    low.z1l = low.b1 * l - low.a1 * yl + low.z2l;
    low.z2l = low.b2 * l - low.a2 * yl;
    const double yr = low.b0 * r + low.z1r;
    low.z1r = low.b1 * r - low.a1 * yr + low.z2r;
    low.z2r = low.b2 * r - low.a2 * yr;
    samples[2 * i] = static_cast<float>(yl + g * (l - yl));
    samples[2 * i + 1] = static_cast<float>(yr + g * (r - yr));
  }
}

void Leveler::process(float* samples, std::size_t length, std::span<const float> speech_gains, bool with_gains) {
  const double range = std::max(range_db, 0.0);
  const std::size_t frames = length / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(index) / kLevelBlock;
    const auto g = static_cast<float>(db_to_gain(t * end_db + (1 - t) * start_db));
    const double l = samples[2 * i], r = samples[2 * i + 1];
    samples[2 * i] *= g;
    samples[2 * i + 1] *= g;
    sum += l * l + r * r;
    speech_sum += (with_gains && i < speech_gains.size()) ? speech_gains[i] : 1.0;
    if (++index == kLevelBlock) {
      const double level = 20.0 * std::log10(std::max(std::sqrt(sum / (2.0 * kLevelBlock)), 1e-9));
      if (level > -50.0 && speech_sum >= kLevelBlock / 2.0)
        smoothed_db += (std::clamp(target_db - level, -range, range) - smoothed_db) * 0.25;
      start_db = end_db;
      end_db = smoothed_db;
      sum = 0;
      speech_sum = 0;
      index = 0;
    }
  }
}

void even_levels(float* samples, std::size_t length, double target_db, double range_db,
                 const std::vector<bool>* speech_blocks) {
  const double range = std::max(range_db, 0.0);
  const std::size_t frames = length / 2;
  if (frames == 0) return;
  const std::size_t blocks = (frames + kLevelBlock - 1) / kLevelBlock;
  std::vector<double> gains(blocks);
  double g = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t from = b * kLevelBlock, to = std::min(frames, from + kLevelBlock);
    double sum = 0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double level = 20.0 * std::log10(std::max(std::sqrt(sum / static_cast<double>(2 * (to - from))), 1e-9));
    const bool counts = !speech_blocks || b >= speech_blocks->size() || (*speech_blocks)[b];
    if (level > -50.0 && counts) g += (std::clamp(target_db - level, -range, range) - g) * 0.25;
    gains[b] = g;
  }
  for (std::size_t j = 0; j < frames; ++j) {
    const double p = static_cast<double>(j) / kLevelBlock - 0.5;
    const double fi = std::floor(std::max(p, 0.0));
    const auto i = static_cast<std::size_t>(fi);
    const double w = std::clamp(p - fi, 0.0, 1.0);
    const double db = (1 - w) * gains[i] + w * gains[std::min(i + 1, blocks - 1)];
    const auto gain = static_cast<float>(db_to_gain(db));
    samples[2 * j] *= gain;
    samples[2 * j + 1] *= gain;
  }
}

namespace {

std::vector<bool> speech_blocks_from_gains(std::size_t frames, std::span<const float> gains) {
  std::vector<bool> blocks;
  for (std::size_t from = 0; from < frames; from += kLevelBlock) {
    const std::size_t to = std::min(frames, from + kLevelBlock);
    double sum = 0;
    for (std::size_t j = from; j < to && j < gains.size(); ++j) sum += gains[j];
    blocks.push_back(sum >= static_cast<double>(to - from) / 2.0);
  }
  return blocks;
}

}  // namespace

void even_levels_with_gains(float* samples, std::size_t length, double target_db, double range_db,
                            std::span<const float> gains) {
  const auto blocks = speech_blocks_from_gains(length / 2, gains);
  even_levels(samples, length, target_db, range_db, &blocks);
}

void de_esser(float* samples, std::size_t length, double split_hz, double max_reduction_db) {
  DeEsser d = DeEsser::design(split_hz, peak_threshold(samples, length), max_reduction_db);
  d.process(samples, length);
}

void apply_preset(float* samples, std::size_t length, TrackPreset preset, const speech::SpeechSpans* spans,
                  std::uint64_t first_frame) {
  if (preset == TrackPreset::None) return;
  auto cascade = preset_filters(preset);
  double envelope = 0;
  const bool voice = preset == TrackPreset::Voice || preset == TrackPreset::NoiseReduction;
  // The filters and the compressor run sample by sample, so they can follow
  // the noise suppressor a stretch at a time on this thread while it works on
  // the rest: the result is the same as running them one after the other.
  auto after_noise = [&](float* s, std::size_t n) {
    run_cascade(cascade, s, n);
    if (voice) kVoiceCompressor.process(envelope, s, n);
  };
  if (preset != TrackPreset::Voice) {
    denoise::denoise_clip_then(samples, length, after_noise);
  } else {
    after_noise(samples, length);
  }
  if (preset == TrackPreset::Denoise || voice) return;
  // Podcast.
  const std::size_t frames = length / 2;
  std::vector<float> gains;
  if (spans) {
    gains = spans->pause_gains(first_frame, frames);
    even_levels_with_gains(samples, length, -20, 10, gains);
  } else {
    even_levels(samples, length, -20, 10, nullptr);
  }
  de_esser(samples, length, 6500, 8);
  kPodcastCompressor.process(envelope, samples, length);
  if (spans) {
    for (std::size_t j = 0; j < frames; ++j) {
      samples[2 * j] *= gains[j];
      samples[2 * j + 1] *= gains[j];
    }
  }
}

TrackAnalyzer::TrackAnalyzer(TrackPreset preset) : cascade_(preset_filters(preset)) {}

void TrackAnalyzer::feed(const float* samples, std::size_t length) {
  scratch_.assign(samples, samples + length);
  run_cascade(cascade_, scratch_.data(), scratch_.size() & ~std::size_t{1});
  for (float v : scratch_) {
    sum_ += static_cast<double>(v) * v;
    peak_ = std::max(peak_, static_cast<double>(std::fabs(v)));
    if (++count_ == 4800) {
      levels_.push_back(20.0 * std::log10(std::max(std::sqrt(sum_ / 4800.0), 1e-9)));
      sum_ = 0;
      count_ = 0;
    }
  }
}

std::optional<TrackAnalysis> TrackAnalyzer::finish() {
  if (count_ > 0) {
    levels_.push_back(20.0 * std::log10(std::max(std::sqrt(sum_ / static_cast<double>(count_)), 1e-9)));
    sum_ = 0;
    count_ = 0;
  }
  std::vector<double> kept;
  for (double l : levels_)
    if (l > -100.0) kept.push_back(l);
  if (kept.size() < 10) return std::nullopt;
  std::sort(kept.begin(), kept.end());
  const std::size_t n = kept.size();
  return TrackAnalysis{kept[n / 10], kept[9 * n / 10], peak_};
}

std::optional<TrackAnalysis> TrackAnalyzer::analyse(const float* samples, std::size_t length) {
  TrackAnalyzer a;
  a.feed(samples, length);
  return a.finish();
}

VoiceChain::VoiceChain(TrackPreset preset, const std::optional<TrackAnalysis>& analysis)
    : cascade_(preset_filters(preset)) {
  if (preset == TrackPreset::NoiseReduction || preset == TrackPreset::Podcast || preset == TrackPreset::Denoise)
    denoiser_.emplace();
  if (preset == TrackPreset::Voice || preset == TrackPreset::NoiseReduction) {
    compressor_ = kVoiceCompressor;
    compressor_on_ = true;
  }
  if (preset == TrackPreset::Podcast) {
    compressor_ = kPodcastCompressor;
    compressor_on_ = true;
    leveler_on_ = true;
    speech_ = true;
    if (analysis) {
      de_esser_ = DeEsser::design(6500, 20.0 * std::log10(std::max(analysis->peak, 1e-9)) - 12.0, 8);
      de_esser_on_ = true;
    }
  }
}

void VoiceChain::prime(const float* samples, std::size_t length) {
  if (denoiser_) denoiser_->feed(samples, length / 2);
}

void VoiceChain::process(float* block, std::size_t length, const float* lookahead, std::size_t lookahead_length,
                         std::span<const float> gains, bool with_gains) {
  const std::size_t frames = length / 2;
  if (denoiser_) {
    if (lookahead) denoiser_->feed(lookahead, lookahead_length / 2);
    for (std::size_t i = 0; i < frames; ++i) {
      const float v = denoiser_->next();
      block[2 * i] = v;
      block[2 * i + 1] = v;
    }
  }
  run_cascade(cascade_, block, length);
  if (leveler_on_) leveler_.process(block, length, gains, speech_ && with_gains);
  if (de_esser_on_) de_esser_.process(block, length);
  if (compressor_on_) compressor_.process(envelope_, block, length);
  if (speech_ && with_gains) {
    for (std::size_t i = 0; i < std::min(frames, gains.size()); ++i) {
      block[2 * i] *= gains[i];
      block[2 * i + 1] *= gains[i];
    }
  }
}

}  // namespace palvoro::dsp
