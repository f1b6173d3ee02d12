#pragma once
// The encoding end of every video export: rendered BGRA frames and optionally
// one sound track in, a finished MP4 file out. The caller's thread only checks
// and queues; a "movie encoder" thread per movie converts, encodes (H.264 or
// HEVC, AAC-LC) and writes. Frames pass through a channel of three, which
// holds back a caller that renders faster than the encoder.
//
// The movie is written beside the final name and renamed over it only when
// it is complete: a cancelled or failed movie leaves whatever was at the
// final name before untouched.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "media/src/encoder.h"

namespace palvoro {

struct MovieAudio {
  std::uint32_t sample_rate = 48000;  // Hz
  std::uint32_t bit_rate = 192000;    // bits per second
};

struct MovieSettings {
  std::filesystem::path path;
  RateControl rate;
  std::optional<MovieAudio> audio;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame_rate = 30;  // 0 counts as 1
  VideoCodec codec = VideoCodec::H264;
};

// The whole sound track: interleaved stereo float samples at the movie's
// sample rate, shared read-only with the encoder thread.
using SharedAudio = std::shared_ptr<const std::vector<float>>;

// A frame already turned into NV12 by the caller's side, so that the pixel
// conversion of one frame overlaps the encoding of the one before.
struct MovieFrameMessage {
  std::vector<std::uint8_t> nv12;
  std::uint64_t index = 0;
};
struct MovieAudioMessage {
  SharedAudio samples;
};
struct MovieFinishMessage {
  std::uint64_t frame_count = 0;
};
using MovieMessage = std::variant<MovieFrameMessage, MovieAudioMessage, MovieFinishMessage>;

class MovieWriter {
 public:
  MovieWriter(MovieWriter&&) noexcept = default;
  MovieWriter& operator=(MovieWriter&&) noexcept;
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;
  // An unfinished writer is cancelled.
  ~MovieWriter();

  // Returns once the encoder thread has opened its encoders and created the
  // movie's data file, or has failed.
  static Result<MovieWriter> start(MovieSettings settings);

  // One frame of width × height BGRA pixels, rows without padding. Blocks
  // while three messages wait.
  Status push_frame(std::span<const std::uint8_t> bgra);
  // The frame sent last once more, as a frame of its own (nothing to
  // convert); fails before any frame was sent.
  Status repeat_frame();
  // The movie's sound track; sent once, before the first frame.
  Status push_audio(SharedAudio samples);
  // Counts `count` frames as sent without sending them: the picture sent last
  // stays on screen that much longer, and the next frame lands later.
  void skip_frames(std::uint64_t count);
  // Writes the file; returns when it is complete or the encoder has failed.
  Status finish();
  // Stops without writing a movie.
  void cancel();

  // The encoder's name, with " (hardware)" for a hardware encoder.
  const std::string& encoder_description() const { return description_; }
  std::uint64_t frames_sent() const { return frames_sent_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Time spent so far turning frames into NV12 (on the caller's thread) and
  // encoding them (on the encoder's thread, read after finish()).
  double convert_seconds() const { return convert_seconds_; }
  double encode_seconds() const;

  struct Shared;

 private:
  MovieWriter() = default;
  Status send_message(MovieMessage message);
  std::optional<std::string> thread_failure() const;
  void shutdown();

  Sender<MovieMessage> sender_;
  std::string description_;
  std::shared_ptr<Shared> shared_;
  Thread thread_;
  std::uint64_t frames_sent_ = 0;
  // The NV12 picture sent last, for a repeat.
  std::vector<std::uint8_t> last_nv12_;
  double convert_seconds_ = 0;
  double encoded_seconds_ = 0;  // the encoder's time once finished
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace palvoro
