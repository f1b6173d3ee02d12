#pragma once
// Encoder transforms backed by FFmpeg: H.264 through libx264, HEVC through
// libx265 (both take NV12 and give Annex-B access units with their parameter
// sets in band, no B-frames, key frames on request) and AAC-LC through
// FFmpeg's own encoder (takes 16-bit PCM, gives raw access units and the
// AudioSpecificConfig in the output type's user data). All are synchronous
// software transforms: the caller supplies the output samples.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/src/media/transform.h"

namespace palvoro::platform::media {

// The registrations of the three encoders (category, types, activation).
std::vector<Registration> ffmpeg_encoder_registrations();

// Makes one encoder transform directly (test transforms wrap these).
PResult<std::unique_ptr<Transform>> make_ffmpeg_video_encoder(Guid codec_subtype);
PResult<std::unique_ptr<Transform>> make_ffmpeg_aac_encoder();

// The encoder settings shared with anyone who must match them (benchmarks).
inline constexpr const char* kX264Preset = "veryfast";
inline constexpr const char* kX265Preset = "veryfast";
inline constexpr const char* kLowLatencyTune = "zerolatency";
// A constant quality of 0..100 as the libx264/libx265 rate factor: 100 gives
// 18 (visually lossless for screen content), 0 gives 42.
double quality_to_crf(std::uint32_t quality);

}  // namespace palvoro::platform::media
