#pragma once
// The H.264 / HEVC video encoder: NV12 frames in, Annex-B access units out,
// through an encoder transform. Hardware encoders are tried first in the
// platform's order, then synchronous software encoders; the first that takes
// the whole configuration is used. Asynchronous transforms are driven by
// polling their event queue on the owning thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "media/src/runtime.h"

namespace palvoro {

struct RateControl {
  enum class Mode { Bitrate, ConstantQuality };
  Mode mode = Mode::Bitrate;
  std::uint64_t bitrate = 0;  // mean bits per second (Bitrate)
  float quality = 0;          // 0 lowest .. 1 highest (ConstantQuality)

  static RateControl mean_bitrate(std::uint64_t bits_per_second) { return {Mode::Bitrate, bits_per_second, 0}; }
  static RateControl constant_quality(float q) { return {Mode::ConstantQuality, 0, q}; }
  bool operator==(const RateControl&) const = default;
};

struct EncoderSettings {
  RateControl rate;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame_rate = 30;
  std::uint32_t key_frame_interval = 60;  // frames; 0 counts as 1
  VideoCodec codec = VideoCodec::H264;
  bool allow_hardware = true;
  // A live recording needs each frame out as it goes in (slices across
  // threads); a finished export gets more frames a second from frame
  // threads, which hold a few frames back until `drain`.
  bool low_latency = true;
};

// One access unit in Annex-B form as the encoder produced it, with its time
// in 100 ns units (0 when the output carried none).
struct EncodedFrame {
  std::vector<std::uint8_t> bytes;
  std::int64_t time = 0;
};

// "H.264" or "HEVC".
const char* codec_label(VideoCodec codec);

class VideoEncoder {
 public:
  VideoEncoder(VideoEncoder&&) noexcept;
  VideoEncoder& operator=(VideoEncoder&&) noexcept;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  static Result<VideoEncoder> open(const EncoderSettings& settings);

  // Encodes one NV12 frame (Y plane, then interleaved UV, rows without gaps);
  // bytes past one frame are ignored.
  Result<std::vector<EncodedFrame>> encode(std::span<const std::uint8_t> frame, std::int64_t time,
                                           std::int64_t duration, bool key_frame);
  // The same for a frame the caller hands over: no copy is made.
  Result<std::vector<EncodedFrame>> encode_owned(std::vector<std::uint8_t> frame, std::int64_t time,
                                                 std::int64_t duration, bool key_frame);
  // Ends the stream and returns what is still inside.
  Result<std::vector<EncodedFrame>> drain();
  // The parameter sets of the output type as Annex-B bytes, when it has them.
  std::optional<std::vector<std::uint8_t>> sequence_header();

  const std::string& name() const { return name_; }
  bool hardware() const { return hardware_; }
  // The name, with " (hardware)" for hardware encoders.
  std::string description() const;
  std::uint64_t frame_bytes() const { return frame_bytes_; }

 private:
  Result<std::vector<EncodedFrame>> encode_sample(const platform::media::SamplePtr& sample, bool key_frame);

 public:

 private:
  VideoEncoder() = default;
  static Result<VideoEncoder> configure(platform::media::Activate& activate, std::string name,
                                        const EncoderSettings& settings, bool hardware);
  Result<bool> pump_event(bool wait, std::vector<EncodedFrame>& frames);
  Result<bool> take_output(std::vector<EncodedFrame>& frames);
  Status take_all_outputs(std::vector<EncodedFrame>& frames);
  void close();

  std::string name_;
  std::unique_ptr<platform::media::Transform> transform_;
  platform::media::EventGenerator* events_ = nullptr;  // present exactly for asynchronous transforms
  platform::media::CodecApi* codec_api_ = nullptr;
  std::uint64_t frame_bytes_ = 0;
  bool allocate_output_ = false;
  std::uint32_t output_size_ = 0;
  std::uint32_t output_alignment_ = 0;
  std::uint32_t need_input_credits_ = 0;
  bool hardware_ = false;
};

namespace encoder {

// Sends the codec properties for the settings; false when constant quality
// was asked for and refused (or there is no codec interface to ask).
bool set_codec_properties(platform::media::CodecApi* api, const EncoderSettings& settings);

// The output type's mean bit rate for the settings.
std::uint32_t average_bitrate(const EncoderSettings& settings);

namespace testing {
// How long an asynchronous encoder may stay silent (5 s) while this guard
// lives; tests shorten it.
class ScopedSilenceLimit {
 public:
  explicit ScopedSilenceLimit(std::chrono::milliseconds limit);
  ~ScopedSilenceLimit();
  ScopedSilenceLimit(const ScopedSilenceLimit&) = delete;
  ScopedSilenceLimit& operator=(const ScopedSilenceLimit&) = delete;

 private:
  std::chrono::milliseconds previous_;
};
}  // namespace testing
}  // namespace encoder
}  // namespace palvoro
