#pragma once
// An outside video file (any container and codec the media layer reads:
// MP4, MOV, MKV, WebM, ...) turned into an ordinary recording folder: one
// session with the picture re-encoded as one-second fragmented segments, up
// to two audio tracks as raw chunk files, and a metadata.json written last,
// so that a folder with readable metadata was imported whole. A failed or
// cancelled import leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro::import {

inline constexpr std::string_view kImportRecorder = "compositor import 0.3.3";

struct ImportedVideo {
  std::filesystem::path folder;
  std::uint64_t frames = 0;
  double duration_secs = 0;  // last frame after the first, plus one frame
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t audio_tracks = 0;
  std::uint32_t fps = 0;
  bool hevc = false;
};

// Seconds done and seconds in total.
using Progress = std::function<void(double done, double total)>;

// What the import encodes for a source of this display size and rate.
struct ImportTarget {
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  std::uint32_t fps = 30;
  VideoCodec codec = VideoCodec::H264;
  std::uint64_t bit_rate = 4'000'000;
};
ImportTarget import_target(std::uint32_t display_width, std::uint32_t display_height, double frame_rate);

// Interleaved stereo from any channel count: mono doubled, channels past the
// second dropped.
std::vector<float> to_stereo(std::span<const float> samples, std::uint32_t channels);

// Stereo 48 kHz chunk files of one imported track: every file one second
// (96000 floats) but the last.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::filesystem::path folder, std::uint64_t next = 0)
      : folder_(std::move(folder)), next_(next) {}
  Status append(std::span<const float> samples);
  Status flush();

 private:
  Status write_chunk(std::span<const float> samples);

  std::filesystem::path folder_;
  std::uint64_t next_ = 0;
  std::vector<float> buffer_;
};

// One audio stream being written as a track, placed by its buffers' times.
struct ImportAudioTrack {
  bool started = false;
  double start_offset_ms = 0;
  std::string dir;  // relative to the recording folder
  std::filesystem::path folder;
  ChunkWriter chunks;
  std::uint64_t position = 0;  // frames written, silence included
  std::uint64_t filled = 0;    // frames of silence inserted
  AudioKind kind = AudioKind::Microphone;

  ImportAudioTrack(std::string dir_, std::filesystem::path folder_, AudioKind kind_)
      : dir(std::move(dir_)), folder(folder_), chunks(std::move(folder_)), kind(kind_) {}

  // `frames` is interleaved stereo at 48 kHz, `t` the source's time of its
  // first frame in seconds.
  Status push(std::span<const float> frames, double t);
  // Pads with silence or cuts the chunk files to exactly `target` frames.
  Status fit_to(std::uint64_t target);
};

// Blocks for the whole import. Cancelled: no value and no error. A failed
// or cancelled import removes what it wrote; a destination folder that was
// there before (it must be empty) stays.
Result<std::optional<ImportedVideo>> import_video(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination, const Progress& progress,
                                                  const CancelFlag& cancel);

// Imports into a staging folder inside `recording` and adds the result as a
// new session; its index, or nothing when cancelled.
Result<std::optional<std::uint64_t>> add_video_as_take(const std::filesystem::path& source,
                                                      const std::filesystem::path& recording,
                                                      const Progress& progress, const CancelFlag& cancel);

// Moves the single session of `staging` into `recording` as its newest take,
// placed on the recording clock before every other session. The staging
// folder is removed whatever happens.
Result<std::uint64_t> append_session(const std::filesystem::path& staging, const std::filesystem::path& recording);

}  // namespace palvoro::import
