#include "compositor/src/audio/speech.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "compositor/src/audio/denoise.h"
#include "project/src/timeline.h"

namespace palvoro::speech {

constexpr auto kWindow = json::record<Window>("Window",                               //
                                              json::req("start", &Window::start),     //
                                              json::req("end", &Window::end),         //
                                              json::req("confidence", &Window::confidence),
                                              json::req("noise", &Window::noise));
PV_JSON_IMPL(Window, kWindow)

constexpr auto kCached = json::record<Cached>("Cached", json::req("windows", &Cached::windows));
PV_JSON_IMPL(Cached, kCached)

namespace {

constexpr std::size_t kWindowFrames = 100;  // 1 s of 10 ms frames
constexpr std::size_t kWindowStep = 50;
constexpr std::size_t kFrameSamples = 160;  // 10 ms at 16 kHz

std::uint64_t to_frame(double seconds) {
  const double v = std::round(seconds * 48000.0);
  if (!(v > 0)) return 0;
  if (v >= 1.8446744073709552e19) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

}  // namespace

struct Meter::State {
  denoise::NoiseSuppressor suppressor;
  std::vector<float> staging;  // 48 kHz values in the 16-bit range
  float prev = 0;
  double energy = 0;
  struct Frame {
    bool speech = false;
    double level = 0;
  };
  std::vector<Frame> frames;
  std::array<float, denoise::kFrame> scratch{};

  void push(float x) {
    energy += static_cast<double>(x) * x;
    for (int k = 1; k <= 3; ++k) staging.push_back((prev + static_cast<float>(k) / 3.0f * (x - prev)) * 32767.0f);
    prev = x;
    if (staging.size() >= denoise::kFrame) {
      const float p = suppressor.process_frame(std::span<const float, denoise::kFrame>(staging.data(), denoise::kFrame),
                                               scratch);
      staging.erase(staging.begin(), staging.begin() + denoise::kFrame);
      const double mean_square = energy / static_cast<double>(kFrameSamples);
      frames.push_back({p >= 0.5f && mean_square > 1e-6, 10.0 * std::log10(std::max(mean_square, 1e-8))});
      energy = 0;
    }
  }
};

Meter::Meter() : state_(std::make_unique<State>()) { state_->staging.reserve(960); }
Meter::~Meter() = default;
Meter::Meter(Meter&&) noexcept = default;
Meter& Meter::operator=(Meter&&) noexcept = default;

void Meter::feed_16k(std::span<const float> mono) {
  for (float x : mono) state_->push(std::isfinite(x) ? x : 0.0f);
}

void Meter::feed_48k_stereo(std::span<const float> stereo) {
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t at = 0; at < frames; at += 3) {
    const std::size_t n = std::min<std::size_t>(3, frames - at);
    float sum = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) sum += stereo[2 * at + i];
    const float x = sum / static_cast<float>(2 * n);
    state_->push(std::isfinite(x) ? x : 0.0f);
  }
}

std::vector<Window> Meter::windows() const {
  const auto& frames = state_->frames;
  const std::size_t f = frames.size();
  std::vector<Window> out;
  for (std::size_t off = 0; off < f; off += kWindowStep) {
    const std::size_t last = std::min(off + kWindowFrames, f);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = off; i < last; ++i)
      if (frames[i].speech) {
        sum += frames[i].level;
        ++n;
      }
    const double mean = sum / static_cast<double>(std::max<std::size_t>(n, 1));
    double var = 0;
    for (std::size_t i = off; i < last; ++i)
      if (frames[i].speech) var += (frames[i].level - mean) * (frames[i].level - mean);
    const double deviation = std::sqrt(var / static_cast<double>(std::max<std::size_t>(n, 1)));
    const double confidence = deviation < 2.0 ? 0.0 : static_cast<double>(n) / 100.0;
    out.push_back({static_cast<double>(off) / 100.0, static_cast<double>(last) / 100.0, confidence, 0.0});
    if (last == f) break;
  }
  return out;
}

std::vector<Window> measure_samples(std::span<const float> samples) {
  Meter meter;
  for (std::size_t at = 0; at < samples.size(); at += 16000)
    meter.feed_16k(samples.subspan(at, std::min<std::size_t>(16000, samples.size() - at)));
  return meter.windows();
}

std::vector<Interval> merge_windows(std::span<const Window> windows, double total_s) {
  std::vector<Interval> pairs;
  for (const Window& w : windows)
    if (w.confidence >= 0.25) pairs.emplace_back(w.start, w.end);
  std::sort(pairs.begin(), pairs.end(), [](const Interval& a, const Interval& b) { return a.first < b.first; });
  std::vector<Interval> merged;
  for (const Interval& p : pairs) {
    if (!merged.empty() && p.first - merged.back().second < 3.0)
      merged.back().second = std::max(merged.back().second, p.second);
    else
      merged.push_back(p);
  }
  for (Interval& m : merged) {
    m.first = std::max(m.first - 0.3, 0.0);
    m.second = std::min(m.second + 0.3, total_s);
  }
  return merged;
}

std::string windows_json(std::span<const Window> windows) {
  Cached c;
  c.windows.assign(windows.begin(), windows.end());
  return json::to_compact(c);
}

Result<std::vector<Window>> parse_windows_json(std::string_view text) {
  auto c = json::from_text<Cached>(text);
  if (!c) return fail(c.error());
  return std::move(c->windows);
}

float pause_gain_for_distance(std::uint64_t d) {
  if (d == 0) return 1.0f;
  if (d >= 480) return 0.0316f;
  return (1.0f - static_cast<float>(d) / 480.0f) * 0.9684f + 0.0316f;
}

std::vector<float> SpeechSpans::pause_gains(std::uint64_t first, std::size_t count) const {
  std::vector<float> out(count);
  // The first span that ends after `first`.
  std::size_t i = static_cast<std::size_t>(
      std::upper_bound(spans.begin(), spans.end(), first, [](std::uint64_t v, const auto& s) { return v < s.second; }) -
      spans.begin());
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t n = first + k;
    while (i < spans.size() && spans[i].second <= n) ++i;
    std::uint64_t d = std::numeric_limits<std::uint64_t>::max();
    if (i > 0) d = n - spans[i - 1].second + 1;
    if (i < spans.size()) d = std::min(d, n >= spans[i].first ? std::uint64_t{0} : spans[i].first - n);
    out[k] = pause_gain_for_distance(d);
  }
  return out;
}

SpeechSpans output_spans(std::span<const Interval> intervals, std::span<const Slice> slices) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> raw;
  for (const PlacedSlice& placed : timeline::placed_slices(slices)) {
    const Slice& s = placed.slice;
    const double src_start = s.source_start_ms / 1000.0;
    const double src_end = s.source_end_ms / 1000.0;
    const double src_len = s.source_end_ms - s.source_start_ms;
    const double scale = src_len > 0 ? placed.len_ms() / src_len : s.time_scale;
    const double out_start = placed.start_ms / 1000.0;
    for (const auto& [a, b] : intervals) {
      const double m = std::max(a, src_start);
      const double o = std::min(b, src_end);
      if (m < o) raw.emplace_back(to_frame((m - src_start) * scale + out_start), to_frame((o - src_start) * scale + out_start));
    }
  }
  std::sort(raw.begin(), raw.end());
  SpeechSpans result;
  for (const auto& span : raw) {
    if (!result.spans.empty() &&
        (span.first <= result.spans.back().second || span.first - result.spans.back().second <= 480))
      result.spans.back().second = std::max(result.spans.back().second, span.second);
    else
      result.spans.push_back(span);
  }
  return result;
}

}  // namespace palvoro::speech
