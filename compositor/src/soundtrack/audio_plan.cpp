// The preview's audio plan, taken from a scene.

#include <algorithm>
#include <cmath>

#include "compositor/src/soundtrack/live_mix.h"
#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::live {
namespace {

// The camera takes' source spans in ms, sorted, spans closer than 1 ms
// merged; spans that are not finite or empty are left out.
std::vector<std::pair<double, double>> camera_take_spans(const Scene& scene) {
  std::vector<std::pair<double, double>> spans;
  for (const TimeRange& r : scene.voice_take_ranges) {
    if (std::isfinite(r.start) && std::isfinite(r.end) && r.end > r.start) spans.emplace_back(r.start, r.end);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<double, double>> merged;
  for (const auto& s : spans) {
    if (!merged.empty() && s.first - merged.back().second < 1.0) {
      merged.back().second = std::max(merged.back().second, s.second);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

}  // namespace

std::vector<volume::OutputVolumeLine> output_lines(const Scene& scene, std::span<const VolumeLine> volume_lines) {
  const auto takes = camera_take_spans(scene);
  return volume::output_lines(volume_lines, scene.slices(), takes);
}

AudioPlan AudioPlan::from_scene(const Scene& scene) { return from_scene(scene, scene.volume_lines); }

AudioPlan AudioPlan::from_scene(const Scene& scene, std::span<const VolumeLine> volume_lines) {
  AudioPlan plan;
  const AudioStyle& style = scene.style.audio;
  // The click volume is the renderer's business: a plan is made whenever
  // clicks are on.
  auto clicks = std::make_shared<clicks::ClickPlan>();
  if (style.clicks.enabled) *clicks = clicks::plan(scene, style.clicks);
  plan.slices.assign(scene.slices().begin(), scene.slices().end());
  for (const TrackSetting& t : scene.track_settings)
    plan.tracks.push_back(TrackMix{.volume = t.volume, .preset = t.preset, .kind = t.kind, .muted = t.muted});
  plan.mix.style = style;
  plan.mix.clicks = std::move(clicks);
  auto clips = std::make_shared<std::vector<narration::ClipSound>>();
  for (const AudioClip& c : scene.audio_clips) {
    auto sound = narration::load_clip(c, 48000);
    clips->push_back(sound ? std::move(*sound) : narration::ClipSound{});
  }
  narration::sweep_cache();
  plan.mix.clips = std::move(clips);
  plan.mix.lines = std::make_shared<const std::vector<volume::OutputVolumeLine>>(output_lines(scene, volume_lines));
  plan.output_duration = static_cast<double>(audio::timeline_frames(plan.slices)) / 48000.0;
  return plan;
}

}  // namespace palvoro::live
