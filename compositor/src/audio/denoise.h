#pragma once
// Noise removal for speech and the noise profile of a track's levels.
//
// The suppressor takes and returns frames of 480 mono samples at 48 kHz in the
// 16-bit sample range, keeps its state between frames, delays its output by
// one frame and reports a voice probability for each frame.

#include <cstddef>
#include <functional>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace palvoro::denoise {

inline constexpr std::size_t kFrame = 480;

class NoiseSuppressor {
 public:
  NoiseSuppressor();
  ~NoiseSuppressor();
  NoiseSuppressor(NoiseSuppressor&&) noexcept;
  NoiseSuppressor& operator=(NoiseSuppressor&&) noexcept;

  // Processes one frame of `kFrame` samples into `out` (the previous frame's
  // clean sound; silence for the first call) and answers the voice
  // probability (0 to 1) of the frame just given.
  float process_frame(std::span<const float, kFrame> in, std::span<float, kFrame> out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Feeds stereo frames, mixed to mono, through the suppressor and queues the
// clean mono sound aligned with its input once the first frame's delay has
// been discarded.
class StreamingDenoiser {
 public:
  void feed(const float* frames, std::size_t frame_count);
  // The next clean sample (full scale ±1), or 0 when none is queued.
  float next();
  std::size_t queued() const { return output_.size(); }
  float voice_probability() const { return voice_probability_; }

 private:
  NoiseSuppressor suppressor_;
  std::vector<float> input_;
  std::deque<float> output_;
  std::size_t discard_ = kFrame;
  float voice_probability_ = 0;
};

// Noise removal over a whole interleaved stereo buffer in place; the result
// is mono on both sides.
void denoise_clip(float* samples, std::size_t length);

// The same, with `after` run on every stretch of the clip as soon as it is
// cleaned (in order, on the calling thread) while the suppressor goes on with
// the rest on a thread of its own.
void denoise_clip_then(float* samples, std::size_t length, const std::function<void(float*, std::size_t)>& after);

// (noise floor dB, loud level dB) of a track's level frames (five values
// each), or none with fewer than 20 frames above -100 dB.
std::optional<std::pair<double, double>> noise_profile(std::span<const std::array<float, 5>> frames);

}  // namespace palvoro::denoise
