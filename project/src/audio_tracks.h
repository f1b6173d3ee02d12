#pragma once
// Per-track sound settings of a project: level, mute and clean-up preset for
// each recorded audio kind ("microphone", "system", "externalDevice").

#include <string>

#include "base/src/json/json.h"

namespace palvoro {

// The clean-up treatment of a track, in stored order: voice treatment and
// background-noise removal combined in one value.
enum class TrackPreset {
  None,            // as recorded, noise kept
  Voice,           // clearer voice, noise kept
  NoiseReduction,  // clearer voice, noise taken out
  Podcast,         // close and even, noise always taken out
  Denoise,         // as recorded, noise taken out
};
PV_JSON(TrackPreset);

struct AudioTrackSettings {
  // The recording's audio kind this entry applies to. Kept as free text: an
  // entry naming no known kind matches no track and has no effect.
  std::string kind;
  double volume = 1.0;  // linear level
  bool muted = false;
  TrackPreset preset = TrackPreset::None;

  bool operator==(const AudioTrackSettings&) const = default;
};
PV_JSON(AudioTrackSettings);

}  // namespace palvoro
