/*
 * Mixes the recorded tracks into one stereo buffer, for the whole timeline or a window of it.
 * Tracks that need no preset or volume line are rendered together as a base; the others are
 * rendered one at a time, processed and added to it. Both paths cover the same frames, so the
 * parts line up sample by sample.
 */
#include "compositor/src/soundtrack/export_mix.h"

#include <algorithm>

#include <fmt/format.h>

#include "compositor/src/audio/dsp.h"
#include "compositor/src/soundtrack/mix_layers.h"
#include "compositor/src/audio/speech_cache.h"

namespace palvoro::audio {
namespace {

VolumeTrack volume_track(AudioKind kind) {
  switch (kind) {
    case AudioKind::Microphone: return VolumeTrack::Microphone;
    case AudioKind::System: return VolumeTrack::System;
    case AudioKind::ExternalDevice: return VolumeTrack::Device;
  }
  return VolumeTrack::Microphone;
}

}  // namespace

Result<std::vector<float>> export_mix(const RecordingAudio& audio, std::span<const Slice> slices,
                                      std::span<const playback::TrackMix> tracks, std::optional<MixWindow> window,
                                      std::span<const volume::OutputVolumeLine> lines) {
  const std::uint64_t first = window ? window->first : 0;
  const std::size_t frames = window ? window->frames : static_cast<std::size_t>(timeline_frames(slices));
  auto processed = [&](const playback::TrackMix& t) {
    return !t.muted && t.volume > 0 &&
           (t.preset != TrackPreset::None || volume::line_for_track(lines, volume_track(t.kind)));
  };
  std::vector<const playback::TrackMix*> own;
  for (const auto& t : tracks) {
    if (processed(t)) own.push_back(&t);
  }
  if (own.empty()) return playback::render_tracks(audio, slices, tracks, first, frames, true);

  const auto kinds = audio.track_kinds();
  std::vector<playback::TrackMix> rest;
  // Builds one entry for each kind in the recording; the last setting listed for a kind wins.
  // Kinds processed separately are muted here, or they would be heard twice.
  for (const AudioKind k : kinds) {
    playback::TrackMix m{.kind = k};
    for (const auto& t : tracks) {
      if (t.kind == k) m = t;
    }
    if (std::any_of(own.begin(), own.end(), [&](const auto* p) { return p->kind == k; })) m.muted = true;
    rest.push_back(m);
  }
  auto base = playback::render_tracks(audio, slices, rest, first, frames, true);
  if (!base) return fail(std::move(base.error()));
  std::vector<float> out = std::move(*base);

  for (const playback::TrackMix* p : own) {
    std::vector<playback::TrackMix> single;
    // Volume is 1 and the preset is off because both are applied by hand below; passing the real
    // ones would apply them twice.
    for (const AudioKind k : kinds) single.push_back({1.0, TrackPreset::None, k, k != p->kind});
    if (std::find(kinds.begin(), kinds.end(), p->kind) == kinds.end()) continue;  // the recording lacks it
    auto rendered = playback::render_tracks(audio, slices, single, first, frames, false);
    if (!rendered) return fail(std::move(rendered.error()));
    std::vector<float>& s = *rendered;
    if (p->preset != TrackPreset::None) {
      std::optional<speech::SpeechSpans> spans;
      // Failed speech detection just costs the spans: the preset then gets a null pointer and the
      // export goes on, whereas a failed render ends it.
      if (p->preset == TrackPreset::Podcast) {
        auto found = speech::detect(audio, p->kind);
        if (found) {
          spans = speech::output_spans(*found, slices);
        } else {
          fmt::print(stderr, "compositor: warning: speech detection failed ({}); processing the whole track\n",
                     found.error().to_string());
        }
      }
      dsp::apply_preset(s.data(), s.size(), p->preset, spans ? &*spans : nullptr, first);
    }
    playback::apply_slice_gains(s.data(), s.size(), first, slices, p->kind);
    // The line and the track volume follow the preset, so changing either leaves the preset's
    // input as it was.
    if (const auto* line = volume::line_for_track(lines, volume_track(p->kind))) line->line.apply(s, first, 2);
    const auto v = static_cast<float>(p->volume);
    const std::size_t n = std::min(s.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) out[i] += s[i] * v;
  }
  return out;
}

}  // namespace palvoro::audio
