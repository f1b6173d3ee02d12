#pragma once
// A recording's sound by kind of track (microphone, system, external device)
// as one stereo 48 kHz buffer per kind, sessions laid end to end: what speech
// recognition reads, without the mixers and the rest of the renderer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

struct TrackKindSound {
  AudioKind kind = AudioKind::Microphone;
  std::vector<float> samples;  // interleaved stereo, 48 kHz
};

// One buffer per kind the recording has, in kind order. Each session takes
// exactly its given length (seconds): shorter sound is padded with silence,
// longer sound is cut, so that later sessions stay in step with their video.
// Samples that are not finite count as silence. A track that cannot be read
// fails the call ("loading <dir>: <cause>").
Result<std::vector<TrackKindSound>> read_sound_by_kind(const std::filesystem::path& folder,
                                                       std::span<const double> session_lengths);

// The same sound of one kind, handed to `take` a stretch at a time (a
// recorded chunk or less), so that a long recording is never held whole.
// The stretches laid end to end are exactly that kind's buffer above; a
// kind the recording lacks gives silence of the sessions' lengths.
Status read_sound_of_kind(const std::filesystem::path& folder, std::span<const double> session_lengths,
                          AudioKind kind, const std::function<void(std::span<const float>)>& take);

// A track's samples (`channels` interleaved at `sample_rate`) as 48 kHz
// stereo by linear interpolation; mono is doubled, channels past the second
// are dropped. Empty for a rate of 0.
std::vector<float> track_to_48k_stereo(std::span<const float> samples, std::uint32_t channels,
                                       std::uint32_t sample_rate);

// The same conversion a stretch at a time: what `push` and `finish` append,
// laid end to end, is what track_to_48k_stereo gives for the whole track.
class Stereo48kStream {
 public:
  Stereo48kStream(std::uint32_t channels, std::uint32_t sample_rate);
  // Whole frames of the track, in order.
  void push(std::span<const float> samples, std::vector<float>& out);
  // The frames that waited for a next one, after the last push.
  void finish(std::vector<float>& out);

 private:
  std::size_t channels_;
  std::uint32_t rate_;
  double step_;
  std::size_t frames_in_ = 0;   // track frames pushed so far
  std::size_t frames_out_ = 0;  // 48 kHz frames given so far
  float last_left_ = 0, last_right_ = 0;
};

}  // namespace palvoro
