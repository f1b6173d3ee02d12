#pragma once
// Camera takes: recordings of the presenter made while the edit plays, kept in
// folders of their own under "camera-takes", and the piece geometry that lays
// a take's recording over the slices. Voiceover takes share the pieces.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "project/src/timeline.h"
#include "project/src/volume.h"

namespace palvoro {

// A stretch of a take's recording laid on the source track (`slide` none) or
// on the track of one slide or hold.
struct CameraPiece {
  double source_ms = 0;    // start on its track: source time, or ms into the slide
  double file_ms = 0;      // where the piece begins in the take's recording
  double duration_ms = 0;  // length in file time
  double speed = 1.0;      // track ms per file ms
  std::optional<std::uint64_t> slide;

  double track_start() const { return source_ms; }
  double track_end() const { return source_ms + duration_ms * speed; }

  bool operator==(const CameraPiece&) const = default;
};
PV_JSON(CameraPiece);

struct CameraTake {
  std::uint64_t id = 0;
  std::string folder;  // a plain folder name under "camera-takes"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double file_ms = 0;
  bool voice = true;  // the take's own voice plays with its pieces
  std::vector<CameraPiece> pieces;
  std::vector<CameraPiece> untrimmed_pieces;  // the placement before the first trim

  // projectFolder/"camera-takes"/folder/"camera"; an error when the folder
  // name is not a plain name.
  Result<std::filesystem::path> video_path(const std::filesystem::path& project_folder) const;
  // projectFolder/"camera-takes"/folder/"voice.wav".
  Result<std::filesystem::path> voice_path(const std::filesystem::path& project_folder) const;
  // Source time covered by the source pieces.
  std::optional<TimeRange> source_span() const;
  // The source time (ms) at which the take's recording starts, from its
  // first piece on the source track; none when every piece is on a slide.
  std::optional<double> file_start_source_ms() const;
  CameraTake untrimmed() const;
  // Cut down to what the untrimmed placement shows between two output times.
  CameraTake trimmed_to(std::span<const Slice> slices, double from_ms, double to_ms) const;

  bool operator==(const CameraTake&) const = default;
};
PV_JSON(CameraTake);

// A camera take by its folder, or a voiceover take by its file.
struct TakeRef {
  enum class Kind : std::uint8_t { Camera, Voiceover };
  Kind kind = Kind::Camera;
  std::string name;
  bool operator==(const TakeRef&) const = default;
};

// The part of a piece's track span in force after later pieces overrode it.
struct SourceSpan {
  CameraPiece piece;
  std::size_t take = 0;  // index of its take in the list given
  double start = 0;
  double end = 0;
};

struct OutputSegment {
  SourceSpan span;
  double lo = 0;  // the part of the span inside one slice, track ms
  double hi = 0;
  double out_start = 0;
  double out_end = 0;
};

namespace camera_takes {

// Names stored in the project that are joined into paths must be plain file
// names: not empty, not "." or "..", no separator, not absolute.
bool is_plain_name(std::string_view name);
Status check_plain_name(std::string_view name, std::string_view what);

Result<std::filesystem::path> take_folder_path(const std::filesystem::path& project_folder, std::string_view name);
Result<std::filesystem::path> recorded_voice_path(const std::filesystem::path& project_folder, const TakeRef& take);
// "take-" + ms + "-" + n.
std::string take_name(std::uint64_t n, std::uint64_t ms);

std::vector<CameraPiece> place_pieces(std::span<const Slice> slices, double start_ms, double length_ms, double from_ms);
// Appends a piece, or joins it to the last one when it continues it.
void join_or_append(std::vector<CameraPiece>& pieces, const CameraPiece& piece);
std::vector<SourceSpan> source_spans(std::span<const CameraTake> takes);
std::vector<OutputSegment> map_to_output(std::span<const SourceSpan> spans, std::span<const Slice> slices);
std::optional<TimeRange> output_span(const CameraTake& take, std::span<const Slice> slices);
std::vector<TimeRange> output_segments(std::span<const CameraTake> takes, std::span<const Slice> slices, std::size_t take_index);
std::vector<TimeRange> visible_output_ranges(std::span<const CameraTake> takes, std::span<const Slice> slices);
std::vector<TimeRange> voice_source_ranges(std::span<const CameraTake> takes);
// Takes whose folder name is not a plain name play no voice.
std::vector<AudioClip> voice_clips(std::span<const CameraTake> takes, std::span<const Slice> slices,
                                   const std::filesystem::path& project_folder);
std::vector<CameraPiece> shift_pieces(const CameraTake& take, std::span<const Slice> slices, double delta_ms);
std::vector<CameraTake> cut_slide_time(std::span<const CameraTake> takes, std::uint64_t slide_id, double at_ms, double until_ms);
std::vector<CameraTake> without_slides(std::span<const CameraTake> takes, std::span<const std::uint64_t> slide_ids);
// The voice cut or padded so that its first sample plays with the first
// camera frame and its length matches the take.
std::vector<float> align_voice_samples(std::span<const float> samples, std::uint32_t rate, double audio_start_s,
                                       double picture_start_s, double length_ms);

// One piece list with slide time from `at_ms` to `until_ms` removed.
std::vector<CameraPiece> cut_slide_pieces(std::span<const CameraPiece> pieces, std::uint64_t slide_id, double at_ms,
                                          double until_ms);

}  // namespace camera_takes
}  // namespace palvoro
