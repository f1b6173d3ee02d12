#include "compositor/src/audio/recording_sound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compositor/src/audio/resample.h"
#include "recording-format/src/folder.h"

namespace palvoro::audio {
namespace {

std::size_t frames_of(double seconds) {
  const double v = std::round(seconds * 48000.0);
  if (!(v > 0)) return 0;
  // Bounded so that a wild length cannot ask for more memory than exists.
  constexpr double kMaxFrames = static_cast<double>(std::size_t{1} << 40);
  return v >= kMaxFrames ? static_cast<std::size_t>(kMaxFrames) : static_cast<std::size_t>(v);
}

}  // namespace

Result<std::vector<KindSound>> recording_sound_by_kind(const std::filesystem::path& folder,
                                                       std::span<const double> session_lengths) {
  auto meta = Metadata::read(folder);
  if (!meta) return fail(meta.error());
  std::vector<KindSound> out;
  const std::size_t sessions = std::min(session_lengths.size(), meta->sessions.size());
  for (AudioKind kind : meta->audio_kinds()) {
    KindSound ks;
    ks.kind = kind;
    for (std::size_t i = 0; i < sessions; ++i) {
      const std::size_t len = frames_of(session_lengths[i]);
      const Session& session = meta->sessions[i];
      const auto track = std::find_if(session.audio_tracks.begin(), session.audio_tracks.end(),
                                      [&](const AudioTrackInfo& t) { return meta->effective_kind(t) == kind; });
      std::vector<float> sound;
      // A track without a rate cannot be placed in time: it counts as silence.
      if (track != session.audio_tracks.end() && track->sample_rate != 0) {
        auto samples = read_audio_track_samples(folder, *track);
        if (!samples) return fail(std::move(samples.error()).context("loading " + track->dir));
        zero_non_finite(*samples);
        sound = to_48k_stereo(samples->data(), samples->size(), track->channels, track->sample_rate);
      }
      sound.resize(2 * len, 0.0f);
      ks.samples.insert(ks.samples.end(), sound.begin(), sound.end());
    }
    out.push_back(std::move(ks));
  }
  return out;
}

std::vector<AudioKind> recording_audio_kinds(const std::filesystem::path& folder) {
  auto meta = Metadata::read(folder);
  if (!meta) return {};
  return meta->audio_kinds();
}

}  // namespace palvoro::audio
