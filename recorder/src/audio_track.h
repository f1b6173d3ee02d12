#pragma once
// One audio track of a session: a folder inside the session folder with raw
// little-endian 32-bit float chunk files of one second each and a small
// "format.json". Blocks are pushed with their time on the session's clock;
// the writer fills gaps with silence, trims overlaps and converts blocks
// whose rate or channel count differs from the track's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/file.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

struct AudioBlock {
  std::span<const float> samples;  // interleaved
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
};

class AudioTrackWriter {
 public:
  AudioTrackWriter(AudioTrackWriter&&) noexcept;
  AudioTrackWriter& operator=(AudioTrackWriter&&) noexcept;
  AudioTrackWriter(const AudioTrackWriter&) = delete;
  AudioTrackWriter& operator=(const AudioTrackWriter&) = delete;
  ~AudioTrackWriter();

  // Creates the track folder ("creating <folder>"); no file is opened yet.
  static Result<AudioTrackWriter> create(const std::filesystem::path& recording_folder,
                                         const std::string& session_dir, AudioKind kind, std::uint32_t sample_rate,
                                         std::uint32_t channels);

  // A block captured `time_s` seconds after the session's first frame.
  Status push(const AudioBlock& block, double time_s);
  Status write_samples(std::span<const float> samples);
  Status write_silence(std::uint64_t frames);
  // Pads the track to `end_s` with silence and closes it.
  Result<AudioTrackInfo> finish(double end_s);

  AudioKind kind() const { return kind_; }
  std::uint32_t sample_rate() const { return sample_rate_; }
  std::uint64_t frames_written() const { return frames_written_; }
  bool signal_seen() const { return signal_seen_; }

 private:
  AudioTrackWriter() = default;
  void convert(const AudioBlock& block, std::vector<float>& out);
  void close_chunk();

  AudioKind kind_ = AudioKind::Microphone;
  std::filesystem::path folder_;
  std::string dir_;  // relative to the recording folder
  std::uint32_t sample_rate_ = 0;
  std::uint32_t channels_ = 0;
  File chunk_;  // the chunk being written, when one is open
  std::uint64_t chunk_index_ = 0;
  std::uint64_t chunk_frames_ = 0;
  std::uint64_t frames_written_ = 0;
  std::uint64_t filled_frames_ = 0;
  std::uint64_t frames_received_ = 0;
  std::optional<double> start_offset_ms_;
  bool signal_seen_ = false;
  // The converter's state: the last input format, the last converted frame
  // and the resampler's read position.
  std::uint32_t in_rate_ = 0;
  std::uint32_t in_channels_ = 0;
  std::vector<float> history_;
  bool converting_ = false;
  double position_ = 0;
};

// The meter position (0 to 1) of a peak amplitude: the last 60 dB.
float level_to_meter(float amplitude);

}  // namespace palvoro
