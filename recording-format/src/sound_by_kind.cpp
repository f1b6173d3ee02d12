#include "recording-format/src/sound_by_kind.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

// Bounded so that a wild length cannot ask for more memory than exists.
constexpr double kMaxFrames = static_cast<double>(std::size_t{1} << 40);

std::size_t frames_of(double seconds) {
  const double v = std::round(seconds * 48000.0);
  if (!(v > 0)) return 0;
  return v >= kMaxFrames ? static_cast<std::size_t>(kMaxFrames) : static_cast<std::size_t>(v);
}

}  // namespace

std::vector<float> track_to_48k_stereo(std::span<const float> samples, std::uint32_t channels,
                                       std::uint32_t sample_rate) {
  const std::size_t c = channels == 0 ? 1 : channels;
  const std::size_t frames = samples.size() / c;
  auto left = [&](std::size_t i) { return samples[c * i]; };
  auto right = [&](std::size_t i) { return c >= 2 ? samples[c * i + 1] : samples[c * i]; };
  std::vector<float> out;
  if (sample_rate == 0 || frames == 0) return out;
  if (sample_rate == 48000) {
    out.resize(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
      out[2 * i] = left(i);
      out[2 * i + 1] = right(i);
    }
    return out;
  }
  const double rate = sample_rate;
  const double wanted = std::round(static_cast<double>(frames) * 48000.0 / rate);
  if (!(wanted < kMaxFrames)) return out;  // no sound rather than a failed allocation
  const auto out_frames = static_cast<std::size_t>(wanted);
  out.resize(2 * out_frames);
  const double step = rate / 48000.0;
  const std::size_t last = frames - 1;
  for (std::size_t k = 0; k < out_frames; ++k) {
    const double pos = static_cast<double>(k) * step;
    const std::size_t e = std::min(static_cast<std::size_t>(std::floor(pos)), last);
    const std::size_t n = std::min(e + 1, last);
    const float t = static_cast<float>(pos - static_cast<double>(e));
    out[2 * k] = left(e) + (left(n) - left(e)) * t;
    out[2 * k + 1] = right(e) + (right(n) - right(e)) * t;
  }
  return out;
}

Result<std::vector<TrackKindSound>> read_sound_by_kind(const std::filesystem::path& folder,
                                                       std::span<const double> session_lengths) {
  auto meta = Metadata::read(folder);
  if (!meta) return fail(meta.error());
  std::vector<TrackKindSound> out;
  const std::size_t sessions = std::min(session_lengths.size(), meta->sessions.size());
  for (AudioKind kind : meta->audio_kinds()) {
    TrackKindSound ks;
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
        for (float& s : *samples) {
          if (!std::isfinite(s)) s = 0.0f;
        }
        sound = track_to_48k_stereo(*samples, track->channels, track->sample_rate);
      }
      sound.resize(2 * len, 0.0f);
      ks.samples.insert(ks.samples.end(), sound.begin(), sound.end());
    }
    out.push_back(std::move(ks));
  }
  return out;
}

}  // namespace palvoro
