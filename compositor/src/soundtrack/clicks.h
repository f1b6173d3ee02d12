#pragma once
// Click sounds: which pointer moments of a scene sound (presses, releases,
// drags, scroll ticks, link hovers, fast moves), their synthesised sounds, and
// the mixing of a plan's sounds into any window of the soundtrack.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro {
class Scene;
struct ClickSettings;
enum class ClickSound;
}  // namespace palvoro

namespace palvoro::clicks {

enum class Moment : std::uint8_t { Click, RightClick, DoubleClick, Drag, Scroll, Hover, Whoosh };
enum class MomentPhase : std::uint8_t { Press, Release, Tick };

// "Click", "Right click", "Double click", "Drag and drop", "Scroll",
// "Hover a link", "Fast move".
std::string_view moment_label(Moment kind);

struct ClickMoment {
  double time = 0;  // output seconds
  double pan = 0.5;  // 0 left edge .. 1 right edge
  std::uint64_t index = 0;  // ordinal within its own counter; seeds the sound
  double strength = 1.0;
  Moment kind = Moment::Click;
  MomentPhase phase = MomentPhase::Press;
};

using SoundPtr = std::shared_ptr<const std::vector<float>>;

struct ClickPlan {
  std::vector<ClickMoment> moments;  // by time
  std::vector<std::string> warnings;
  std::map<Moment, SoundPtr> custom;  // mono 48 kHz, replacing the built-in press sound
};

// The playback speed at an output time: 1 / the time scale of the slice
// there, 1 outside every slice.
double speed_at(const Scene& scene, double t);

// Never fails: a custom sound that cannot be used becomes a warning.
ClickPlan plan(const Scene& scene, const ClickSettings& settings);

// Keeps the moments played at no more than `maxSpeed`.
void keep_at_speed(std::vector<ClickMoment>& moments, const Scene& scene, const ClickSettings& settings);

// One button sound: 2160 mono samples (45 ms).
std::vector<float> voice(ClickSound style, bool press, std::uint64_t seed, double pitch);
std::vector<float> scroll_tick(ClickSound style, std::uint64_t seed);
std::vector<float> hover_tone(ClickSound style, std::uint64_t seed);
std::vector<float> whoosh(std::uint64_t seed, double strength);

// Removes the mean, fades the last 192 samples and scales the peak to `peak`.
std::vector<float> finish(std::vector<double> samples, double peak);

// A gain for an output frame (ducking under the voice).
using DuckGain = std::function<float(std::uint64_t)>;

// Adds the plan's sounds that reach [start, start + length / 2) into `out`
// (interleaved stereo); true when any did.
bool render(const ClickPlan& plan, const ClickSettings& settings, float* out, std::size_t length,
            std::uint64_t start, const DuckGain* duck);

}  // namespace palvoro::clicks
