/*
 * Turns clicks, key presses, pointer samples and sound levels into the source-millisecond signals
 * the launch planner reads. plan gathers them through recording_signals, which calls
 * pointer_travel and speech_spans, and passes them on with the transcript.
 */
#include "compositor/src/scene/launch_inputs.h"

#include <cmath>

#include "compositor/src/scene/spans.h"

namespace palvoro::launch {

std::vector<TimeRange> speech_spans(std::span<const float> levels) {
  // One root-mean-square value per 50 ms.
  std::vector<float> coarse;
  // Five levels make one value; a shorter last group is divided by its own count, so 12 levels
  // give groups of 5, 5 and 2.
  for (std::size_t i = 0; i < levels.size(); i += 5) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t k = i; k < std::min(i + 5, levels.size()); ++k, ++n) {
      // A value that is not finite counts as silence, or it would spoil the whole group's sum.
      const double v = std::isfinite(levels[k]) ? levels[k] : 0.0;
      sum += v * v;
    }
    coarse.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(n))));
  }
  std::vector<TimeRange> out;
  double previous = 0;
  for (const Span& silence : audio::silent_spans(coarse, 0.05, 0.1, 0.3)) {
    // Silence from 1 to 2 s in a 3 s track leaves 0–1000 ms here and 2000–3000 ms after the loop.
    if (silence.start > previous) out.push_back({previous * 1000, silence.start * 1000});
    previous = silence.end;
  }
  const double end = static_cast<double>(coarse.size()) * 0.05;
  if (previous < end) out.push_back({previous * 1000, end * 1000});
  return out;
}

std::vector<TimeRange> pointer_travel(std::span<const TimedPoint> samples) {
  // Steps shorter than this (input pixels) are a hand resting on the mouse.
  constexpr double kStill = 8;
  std::vector<TimeRange> out;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const TimedPoint& a = samples[i - 1];
    const TimedPoint& b = samples[i];
    if (!(std::abs(b.x - a.x) + std::abs(b.y - a.y) > kStill)) continue;
    if (!std::isfinite(a.t) || !std::isfinite(b.t) || b.t < a.t) continue;
    // A long quiet gap before a step is rest, then a jump at its end.
    const TimeRange r{1000 * std::max(a.t, b.t - 0.25), 1000 * b.t};
    // Samples at 1.00, 1.02 and 1.04 s merge into one range, while a step from 2 to 5 s opens its
    // own at 4750 ms.
    if (!out.empty() && r.start <= out.back().end) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

LaunchSignals recording_signals(const LoadedRecording& recording, std::span<const KeyPress> keys,
                                std::optional<std::span<const float>> levels) {
  LaunchSignals out;
  for (const NormalizedClick& c : recording.clicks) out.click_times_ms.push_back(c.t * 1000);
  for (const KeyPress& k : keys) out.key_times_ms.push_back(k.time_ms);
  out.pointer_travel_ms = pointer_travel(recording.pointer.samples);
  if (levels) {
    out.sound_ranges = speech_spans(*levels);
  } else if (const auto measured = recording.levels()) {
    out.sound_ranges = speech_spans(*measured);
  }
  return out;
}

LaunchPlan plan(const ConstructionInputs& inputs) {
  if (!inputs.project) return {};
  // Without a recording, the key presses still reach the planner.
  const LoadedRecording empty;
  const LaunchSignals signals = recording_signals(inputs.recording ? *inputs.recording : empty, inputs.keys);
  if (!inputs.transcript) return plan(*inputs.project, {}, "", signals);
  return plan(*inputs.project, inputs.transcript->words, inputs.transcript->language, signals);
}

}  // namespace palvoro::launch
