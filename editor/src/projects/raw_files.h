#pragma once
// A recording's raw files: one MP4 per take for the screen and the camera
// (the recorder's fragmented video joined byte for byte), one M4A per audio
// track, and the narration takes, in one new folder. And the editor's one
// AAC audio file writer that the M4A files are written with.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro {
struct AudioTrackInfo;
}

namespace palvoro::home {

// Sound into an AAC file in an MP4 container. 44.1 and 48 kHz are kept,
// other rates are converted to 48 kHz; one channel stays mono, more become
// stereo (the first two channels).
class M4aWriter {
 public:
  static Result<M4aWriter> create(const std::filesystem::path& path, std::uint32_t channels,
                                  std::uint32_t sample_rate);
  M4aWriter(M4aWriter&&) noexcept;
  M4aWriter& operator=(M4aWriter&&) noexcept;
  ~M4aWriter();

  // Interleaved samples with the input's channel count.
  Status write(std::span<const float> samples);
  // Writes the file and puts it in place; an unfinished writer leaves nothing.
  Status finish();

  std::uint32_t output_rate() const;
  std::uint32_t output_channels() const;
  std::uint32_t input_channels() const;
  std::uint32_t bitrate() const;
  // Input rate / 48000 when the sound is converted; 0 when the rate is kept.
  double resample_ratio() const;

 private:
  struct Impl;
  explicit M4aWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct RawFiles {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> files;
};

using RawProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Writes the raw files of `recording` into a new folder "<name> — raw files"
// in `destination`. On failure or cancellation ("cancelled") the new folder
// is removed whole.
Result<RawFiles> export_raw_files(const std::filesystem::path& recording, const std::filesystem::path& destination,
                                  const std::string& name, const RawProgress& progress, const CancelFlag& cancel);

// "init.mp4" and the media segments of a session or camera folder as one file.
Status join_session_video(const std::filesystem::path& folder, const std::filesystem::path& destination);

// The track's chunks in order as whole frames of 32-bit floats.
Status append_audio_chunks(const std::filesystem::path& recording, const AudioTrackInfo& track,
                           const std::function<Status(std::span<const float>)>& sink);

}  // namespace palvoro::home
