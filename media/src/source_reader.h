#pragma once
// Outside video files (MP4, MOV and whatever else the platform can open):
// what a file holds, its pictures as upright BGRA, and its sound as
// interleaved 32-bit float. Rotation comes from the file's metadata, or
// failing that from the video track's header, read here directly.
//
// Each reader belongs to the thread that opened it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::media {
class SourceReader;
}

namespace palvoro {

struct VideoInfo {
  std::vector<uint32_t> audio_streams;  // stream numbers, ascending
  double duration = 0;                  // seconds; 0 when the file does not say
  double frame_rate = 30;               // frames per second
  uint32_t width = 0;                   // upright
  uint32_t height = 0;
  uint32_t rotation = 0;                // degrees, 0 to 359
};

struct DecodedPicture {
  std::vector<uint8_t> bgra;  // 4 bytes a pixel, rows without gaps
  double time = 0;            // seconds from the start of the file
  uint32_t width = 0;         // after rotation
  uint32_t height = 0;
};

struct AudioChunk {
  std::vector<float> samples;  // interleaved
  double time = 0;             // seconds
};

namespace reader {

// Opens a source reader over the file; failure: the path followed by
// " can't be read", caused by the step "opening the file".
Result<std::unique_ptr<platform::media::SourceReader>> open(const std::filesystem::path& path,
                                                             bool advanced_video_processing);

Result<VideoInfo> probe(const std::filesystem::path& path);

// The rotation written in the video track's header of an MP4 or MOV file
// (0, 90, 180 or 270), or nothing when the file does not say or cannot be
// read.
std::optional<uint32_t> mp4_rotation(const std::filesystem::path& path);

}  // namespace reader

class VideoReader {
 public:
  VideoReader(VideoReader&&) noexcept;
  VideoReader& operator=(VideoReader&&) noexcept;
  ~VideoReader();

  static Result<VideoReader> open(const std::filesystem::path& path);

  // The next picture, or nothing at the end of the stream. A file cut short
  // (its tables promise more pictures than it holds) gives its pictures and
  // then the error "<path> ends early at <seconds> s".
  Result<std::optional<DecodedPicture>> next_frame();

  uint32_t display_width() const { return display_width_; }
  uint32_t display_height() const { return display_height_; }
  uint32_t rotation() const { return rotation_; }
  float kr() const { return kr_; }
  float kb() const { return kb_; }
  bool full_range() const { return full_range_; }

 private:
  VideoReader() = default;
  Status refresh_format();

  uint32_t coded_width_ = 0;
  uint32_t coded_height_ = 0;
  uint32_t display_width_ = 0;
  uint32_t display_height_ = 0;
  std::filesystem::path path_;
  std::unique_ptr<platform::media::SourceReader> reader_;
  uint32_t rotation_ = 0;
  float kr_ = 0.2126f;
  float kb_ = 0.0722f;
  bool full_range_ = false;
};

class AudioReader {
 public:
  AudioReader(AudioReader&&) noexcept;
  AudioReader& operator=(AudioReader&&) noexcept;
  ~AudioReader();

  // Asks for `sample_rate` and `channels`; a stream that cannot give them
  // keeps its own, which the reader then reports: callers use those.
  static Result<AudioReader> open(const std::filesystem::path& path, uint32_t stream, uint32_t sample_rate,
                                  uint32_t channels);

  // The next chunk, or nothing at the end of the stream; a file cut short
  // ends with an error as `VideoReader::next_frame` does.
  Result<std::optional<AudioChunk>> next_chunk();

  uint32_t stream() const { return stream_; }
  uint32_t sample_rate() const { return sample_rate_; }
  uint32_t channels() const { return channels_; }

 private:
  AudioReader() = default;

  std::filesystem::path path_;
  std::unique_ptr<platform::media::SourceReader> reader_;
  uint32_t stream_ = 0;
  uint32_t sample_rate_ = 0;
  uint32_t channels_ = 1;
};

}  // namespace palvoro
