#pragma once
// The classic (non-fragmented) MP4 writer of exports: at most one H.264 or
// HEVC video track and one AAC track, or an M4A with the sound alone. Sample
// bytes stream to a side file while the sample tables grow in memory;
// `finish` writes `ftyp`, `moov` and the `mdat` header into a second side
// file, copies the samples behind them, forces the file to disk and renames
// it over the final name. The final name only ever holds a complete file, and
// an unfinished writer leaves nothing. The samples' side file has no name in
// the folder, so a writer whose process ends while it takes samples (a quit
// that cannot wait for it, a kill) leaves nothing either. The second side
// file is a hidden temporary sibling of the final file
// (`fsutil::temp_path`): a process that ends inside `finish` leaves only a
// name that `fsutil::sweep_stale_temps` clears once the process is gone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "media/src/mp4_boxes.h"

namespace palvoro {

struct Mp4Sample {
  std::uint64_t offset = 0;  // in the data file
  std::uint32_t size = 0;
  std::uint32_t duration = 0;  // in the track's timescale, never 0
  bool key = true;
};

class Mp4Writer {
 public:
  Mp4Writer(Mp4Writer&&) noexcept;
  Mp4Writer& operator=(Mp4Writer&&) noexcept;
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;
  // Closes the data file, which goes with it.
  ~Mp4Writer();

  // Creates (or truncates) the data file.
  static Result<Mp4Writer> create(const std::filesystem::path& final_path, std::optional<Mp4VideoTrack> video,
                                  std::optional<Mp4AudioTrack> audio);
  static Result<Mp4Writer> create_audio_only(const std::filesystem::path& final_path, Mp4AudioTrack audio);

  Status write_video_sample(std::span<const std::uint8_t> bytes, std::uint32_t duration, bool key);
  Status write_audio_sample(std::span<const std::uint8_t> bytes, std::uint32_t duration);
  // Replaces the video track's codec configuration record; dropped without a
  // video track.
  void set_video_config(ByteList config);
  // The sound that plays: `frames` sample frames after the encoder's
  // `priming` frames. The sound track then gets an edit list that skips the
  // priming and ends with the last real sample, so that the track (and the
  // file) is as long as the sound that was fed, not the whole AAC frames that
  // carry it. Dropped without a sound track.
  void set_audio_edit(std::uint32_t priming, std::uint64_t frames);

  // Writes the finished file and renames it into place. The writer is spent
  // afterwards, whatever the outcome.
  Status finish();

  // One MPEG-4 descriptor: tag, the payload length in four 7-bit groups, the
  // payload.
  static ByteList descriptor(std::uint8_t tag, std::span<const std::uint8_t> payload);
  // The `mp4a` sample entry of an audio track.
  static ByteList audio_sample_entry(const Mp4AudioTrack& track);
  // `stbl` for one track; `data_offset` is added to each sample's offset.
  static ByteList sample_table(std::span<const std::uint8_t> sample_entry, const std::vector<Mp4Sample>& samples,
                               std::uint64_t data_offset, bool video);
  // The `moov` box for media data starting at `data_offset` in the final file.
  ByteList build_moov(std::uint64_t data_offset) const;
  ByteList file_type() const;

  const std::filesystem::path& final_path() const { return final_path_; }
  // The name the data file is given where the file system has no unnamed
  // files (it is unlinked as soon as it is made), and that its errors give.
  const std::filesystem::path& data_path() const { return data_path_; }
  // The side file `finish` writes the whole movie into before the rename.
  const std::filesystem::path& movie_temp_path() const { return movie_temp_path_; }
  const std::vector<Mp4Sample>& video_samples() const { return video_samples_; }
  const std::vector<Mp4Sample>& audio_samples() const { return audio_samples_; }
  std::uint64_t data_bytes() const { return data_bytes_; }

 private:
  class DataFile;
  Mp4Writer() = default;
  Status append(std::span<const std::uint8_t> bytes);
  void discard();

  std::filesystem::path final_path_;
  std::filesystem::path data_path_;
  std::filesystem::path movie_temp_path_;
  std::vector<Mp4Sample> video_samples_;
  std::vector<Mp4Sample> audio_samples_;
  std::unique_ptr<DataFile> data_file_;
  std::optional<Mp4VideoTrack> video_;
  std::optional<Mp4AudioTrack> audio_;
  struct AudioEdit {
    std::uint32_t priming = 0;
    std::uint64_t frames = 0;
  };
  std::optional<AudioEdit> audio_edit_;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace palvoro
