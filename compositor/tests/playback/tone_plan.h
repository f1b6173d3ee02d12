#pragma once
// A sound plan for the preview's sound tests: one narration clip holding a
// sine tone from output frame 0, with nothing else mixed in.

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "compositor/src/playback/audio_feed.h"

namespace palvoro::playback::test {

inline live::AudioPlan tone_plan(double hz, double amplitude, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * 48000);
  auto mono = std::make_shared<std::vector<float>>(frames);
  for (std::size_t i = 0; i < frames; ++i)
    (*mono)[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / 48000));
  narration::ClipSound clip;
  clip.samples = mono;
  clip.length = frames;
  live::AudioPlan plan;
  plan.slices = {Slice::source(0, seconds * 1000)};
  plan.mix.style.normalize = false;
  plan.mix.clicks = std::make_shared<const clicks::ClickPlan>();
  plan.mix.clips = std::make_shared<const std::vector<narration::ClipSound>>(std::vector{clip});
  plan.mix.lines = std::make_shared<const std::vector<volume::OutputVolumeLine>>();
  plan.output_duration = seconds;
  return plan;
}

}  // namespace palvoro::playback::test
