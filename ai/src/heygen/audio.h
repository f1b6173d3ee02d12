#pragma once
// Spoken audio from HeyGen turned into mono 16-bit samples: WAV read
// straight from the bytes, anything else through the media decoder, and
// several channels folded into one by averaging.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro::heygen {

struct DecodedAudio {
  std::uint32_t sample_rate = 0;
  std::vector<std::int16_t> samples;  // mono
};

Result<DecodedAudio> decode_audio(std::string_view bytes);

// One mono sample per frame of `channels` interleaved samples (at least 1):
// the frame's sum divided by its sample count, toward zero. A short last
// frame is averaged over the samples it has.
std::vector<std::int16_t> downmix_to_mono(std::span<const std::int16_t> samples, std::uint32_t channels);
void append_downmixed(std::vector<std::int16_t>& mono, std::span<const std::int16_t> samples, std::uint32_t channels);

}  // namespace palvoro::heygen
