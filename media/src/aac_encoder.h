#pragma once
// AAC-LC for MP4 files: interleaved float samples in, raw AAC access units
// out (no ADTS headers), through the system's AAC encoder transform, which
// takes 16-bit PCM. Also gives the AudioSpecificConfig for the `esds` box.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "media/src/runtime.h"

namespace palvoro {

class AacEncoder {
 public:
  AacEncoder(AacEncoder&&) noexcept;
  AacEncoder& operator=(AacEncoder&&) noexcept;
  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;
  ~AacEncoder();

  // The bit rate is the nearest of 96, 128, 160 and 192 kbit/s to the one
  // asked for (ties go down). Sample rate and channels must not be 0.
  static Result<AacEncoder> open(std::uint32_t sample_rate, std::uint32_t channels, std::uint32_t bitrate);

  // Interleaved samples (frames × channels) → AAC packets, possibly none.
  Result<std::vector<std::vector<std::uint8_t>>> encode(std::span<const float> samples);
  // Whatever is left; called once after the last encode.
  Result<std::vector<std::vector<std::uint8_t>>> finish();

  const std::vector<std::uint8_t>& audio_specific_config() const { return config_; }
  std::uint32_t sample_rate() const { return sample_rate_; }
  std::uint32_t channels() const { return channels_; }
  // Bits per second actually set.
  std::uint32_t bitrate() const { return bitrate_; }
  std::uint64_t frames_fed() const { return frames_fed_; }
  // The silent frames the encoder puts before the first fed sample (one AAC
  // frame); a player skips them through the file's edit list.
  static constexpr std::uint32_t kPrimingFrames = 1024;

 private:
  AacEncoder() = default;
  Status collect_output(std::vector<std::vector<std::uint8_t>>& packets);
  void close();

  std::vector<std::uint8_t> config_;
  std::unique_ptr<platform::media::Transform> transform_;
  std::uint32_t output_size_ = 0;
  std::uint32_t output_alignment_ = 0;
  std::uint64_t frames_fed_ = 0;
  std::uint32_t sample_rate_ = 0;
  std::uint32_t channels_ = 0;
  std::uint32_t bitrate_ = 0;
};

namespace aac {

// The average bytes per second set for a requested bit rate: 12000, 16000,
// 20000 or 24000.
std::uint32_t bytes_per_second_for(std::uint32_t requested_bitrate);

// The AudioSpecificConfig of the transform's output type: its user data past
// the 12-byte wave-info header, or one built from the rate and channels.
std::vector<std::uint8_t> config_from_type(platform::media::Transform& transform, std::uint32_t sample_rate,
                                           std::uint32_t channels);

// A float sample as 16-bit PCM: clamped to [-1, 1], × 32767, toward zero.
std::int16_t to_pcm16(float sample);

}  // namespace aac
}  // namespace palvoro
