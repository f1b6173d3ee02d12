#include "recording-format/src/sound_by_kind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <limits>

#include "recording-format/src/file_io.h"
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

Stereo48kStream::Stereo48kStream(std::uint32_t channels, std::uint32_t sample_rate)
    : channels_(channels == 0 ? 1 : channels), rate_(sample_rate), step_(double(sample_rate) / 48000.0) {}

void Stereo48kStream::push(std::span<const float> samples, std::vector<float>& out) {
  const std::size_t c = channels_;
  const std::size_t n = samples.size() / c;
  if (rate_ == 0 || n == 0) return;
  const std::size_t base = frames_in_;
  // Frame `i` of the track: the one before this stretch is kept from the
  // last push.
  auto left = [&](std::size_t i) { return i < base ? last_left_ : samples[c * (i - base)]; };
  auto right = [&](std::size_t i) {
    if (i < base) return last_right_;
    return c >= 2 ? samples[c * (i - base) + 1] : samples[c * (i - base)];
  };
  const std::size_t have = base + n;
  for (;; ++frames_out_) {
    const double pos = static_cast<double>(frames_out_) * step_;
    const auto e = static_cast<std::size_t>(std::floor(pos));
    // Frame e and the one after it must both be here (else it waits).
    if (e + 1 >= have) break;
    const float t = static_cast<float>(pos - static_cast<double>(e));
    out.push_back(left(e) + (left(e + 1) - left(e)) * t);
    out.push_back(right(e) + (right(e + 1) - right(e)) * t);
  }
  last_left_ = left(have - 1);
  last_right_ = right(have - 1);
  frames_in_ = have;
}

void Stereo48kStream::finish(std::vector<float>& out) {
  if (rate_ == 0 || frames_in_ == 0) return;
  const double wanted = std::round(static_cast<double>(frames_in_) * 48000.0 / double(rate_));
  if (!(wanted < kMaxFrames)) return;
  // Everything left lies at or past the last frame, which it repeats.
  for (; double(frames_out_) < wanted; ++frames_out_) {
    out.push_back(last_left_);
    out.push_back(last_right_);
  }
}

std::vector<float> track_to_48k_stereo(std::span<const float> samples, std::uint32_t channels,
                                       std::uint32_t sample_rate) {
  std::vector<float> out;
  const std::size_t c = channels == 0 ? 1 : channels;
  if (sample_rate == 0 || samples.size() / c == 0) return out;
  const double wanted = std::round(static_cast<double>(samples.size() / c) * 48000.0 / sample_rate);
  if (!(wanted < kMaxFrames)) return out;  // no sound rather than a failed allocation
  out.reserve(2 * static_cast<std::size_t>(wanted));
  Stereo48kStream stream(channels, sample_rate);
  stream.push(samples.first(samples.size() / c * c), out);
  stream.finish(out);
  return out;
}

Status read_sound_of_kind(const std::filesystem::path& folder, std::span<const double> session_lengths,
                          AudioKind kind, const std::function<void(std::span<const float>)>& take) {
  auto meta = Metadata::read(folder);
  if (!meta) return fail(meta.error());
  const std::size_t sessions = std::min(session_lengths.size(), meta->sessions.size());
  std::vector<float> stretch;
  for (std::size_t i = 0; i < sessions; ++i) {
    const std::size_t len = frames_of(session_lengths[i]);
    std::size_t given = 0;  // frames of this session handed on
    auto hand_on = [&] {
      const std::size_t frames = std::min(stretch.size() / 2, len - given);
      if (frames > 0) take(std::span<const float>(stretch).first(2 * frames));
      given += frames;
      stretch.clear();
    };
    const Session& session = meta->sessions[i];
    const auto track = std::find_if(session.audio_tracks.begin(), session.audio_tracks.end(),
                                    [&](const AudioTrackInfo& t) { return meta->effective_kind(t) == kind; });
    // A track without a rate cannot be placed in time: it counts as silence.
    if (track != session.audio_tracks.end() && track->sample_rate != 0) {
      auto dir = recording_path(folder, track->dir, "audio track dir");
      if (!dir) return fail(std::move(dir.error()).context("loading " + track->dir));
      Stereo48kStream stream(track->channels, track->sample_rate);
      const std::size_t frame_bytes = 4 * static_cast<std::size_t>(track->channels == 0 ? 1 : track->channels);
      std::string bytes;  // a frame split between two chunks waits here
      std::vector<float> samples;
      for (std::uint64_t k = 0; given < len; ++k) {
        auto chunk = read_recording_file(*dir / audio_chunk_file_name(k), kRecordingMediaLimit);
        if (!chunk) {
          if (is_not_found(chunk.error())) break;
          return fail(std::move(chunk.error()).context("reading " + dir->string()).context("loading " + track->dir));
        }
        bytes += *chunk;
        const std::size_t whole = bytes.size() / frame_bytes * frame_bytes;
        samples.resize(whole / 4);
        for (std::size_t j = 0; j < samples.size(); ++j) {
          const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + j * 4);
          const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24);
          std::memcpy(&samples[j], &bits, 4);
          if (!std::isfinite(samples[j])) samples[j] = 0.0f;
        }
        bytes.erase(0, whole);
        stream.push(samples, stretch);
        hand_on();
      }
      if (given < len) {
        stream.finish(stretch);
        hand_on();
      }
    }
    // Silence for the rest of the session, a second at a time.
    while (given < len) {
      stretch.assign(2 * std::min<std::size_t>(48000, len - given), 0.0f);
      hand_on();
    }
  }
  return ok();
}

Result<std::vector<TrackKindSound>> read_sound_by_kind(const std::filesystem::path& folder,
                                                       std::span<const double> session_lengths) {
  auto meta = Metadata::read(folder);
  if (!meta) return fail(meta.error());
  std::vector<TrackKindSound> out;
  for (AudioKind kind : meta->audio_kinds()) {
    TrackKindSound ks;
    ks.kind = kind;
    auto read = read_sound_of_kind(folder, session_lengths, kind, [&](std::span<const float> stretch) {
      ks.samples.insert(ks.samples.end(), stretch.begin(), stretch.end());
    });
    if (!read) return fail(std::move(read.error()));
    out.push_back(std::move(ks));
  }
  return out;
}

}  // namespace palvoro
