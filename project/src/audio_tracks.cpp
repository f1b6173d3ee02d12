/*
 * Maps the track settings to and from JSON through two constant tables, leaving out a preset of
 * None on writing.
 */
#include "project/src/audio_tracks.h"

#include "base/src/json/record.h"

namespace palvoro {

// Names pair with enumerators by position, so "voice" is Voice; a new preset needs its name at the
// matching place.
constexpr auto kTrackPreset =
    json::enumeration<TrackPreset>("TrackPreset", {"none", "voice", "noiseReduction", "podcast", "denoise"});
PV_JSON_IMPL(TrackPreset, kTrackPreset)

constexpr auto kAudioTrackSettings = json::record<AudioTrackSettings>(
    "AudioTrackSettings",                                   //
    json::req("kind", &AudioTrackSettings::kind),           //
    json::req("volume", &AudioTrackSettings::volume),       //
    json::req("muted", &AudioTrackSettings::muted),         //
    json::def("preset", &AudioTrackSettings::preset)        //
        .skip_if([](const TrackPreset& p) { return p == TrackPreset::None; }));
PV_JSON_IMPL(AudioTrackSettings, kAudioTrackSettings)

}  // namespace palvoro
