#pragma once
// Voiceover takes: the user's voice recorded while the edit plays, kept as a
// WAV file in the project's "voiceover" folder and laid on the timeline either
// by pieces (as camera takes are) or by an anchor and a window of the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"
#include "project/src/camera_takes.h"
#include "project/src/timeline.h"

namespace palvoro {

// A stretch of a voiceover take's audio on the output timeline: output
// [out_start, out_end) plays the file from `file_ms` on at `rate` file ms
// per output ms.
struct VoiceoverPiece {
  double out_start = 0;
  double out_end = 0;
  double file_ms = 0;
  double rate = 1.0;
  double file_end() const { return file_ms + (out_end - out_start) * rate; }
  bool operator==(const VoiceoverPiece&) const = default;
};

struct VoiceoverTake {
  std::uint64_t id = 0;
  double anchor_source_ms = 0;  // ms into `slide`, or a recording source time
  std::optional<std::uint64_t> slide;
  std::vector<CameraPiece> pieces;
  std::vector<CameraPiece> untrimmed_pieces;
  std::string file;  // a plain file name in "voiceover"
  double file_ms = 0;
  double trim_start_ms = 0;
  double duration_ms = 0;
  double volume = 1.0;
  bool muted = false;
  bool page_only = false;  // never plays past the end of its slide

  // projectFolder/"voiceover"/file; an error when `file` is not a plain name.
  Result<std::filesystem::path> file_path(const std::filesystem::path& project_folder) const;
  // The take viewed as a camera take, for the piece geometry.
  CameraTake as_camera_take() const;
  std::optional<double> output_start_ms(std::span<const Slice> slices) const;
  std::optional<TimeRange> output_span(std::span<const Slice> slices) const;
  // Moves the take so that it starts at `out_ms` as far as the timeline allows.
  void move_to(std::span<const Slice> slices, double out_ms);
  // Trims one edge: positive shortens, negative lengthens.
  VoiceoverTake retime(std::span<const Slice> slices, bool at_end, double trim_ms) const;
  // Slide time removed under a take; none when nothing of it remains.
  std::optional<VoiceoverTake> cut_slide_time(std::uint64_t slide_id, double at_ms, double until_ms) const;
  // Rewrites the anchor, file window and page flag from the pieces.
  void refresh_from_pieces();
  // Where the take's audio plays on the output timeline, in output order.
  static std::vector<VoiceoverPiece> output_pieces(const VoiceoverTake& take, std::span<const Slice> slices);

  bool operator==(const VoiceoverTake&) const = default;
};
PV_JSON(VoiceoverTake);

namespace voiceover {
// The same as `VoiceoverTake::output_pieces`.
std::vector<VoiceoverPiece> output_pieces(const VoiceoverTake& take, std::span<const Slice> slices);
// The clips the takes add to the audio mix, sorted by output start. Muted
// and silent takes, and takes whose file is not a plain name, add none.
std::vector<AudioClip> audio_clips(std::span<const VoiceoverTake> takes, const std::filesystem::path& project_folder,
                                   std::span<const Slice> slices);
// The file name of a new take: "take-" a "-" b ".wav".
std::string take_file_name(std::uint64_t a, std::uint64_t b);
}  // namespace voiceover

namespace narration {
// projectFolder/"voiceover"/name.
Result<std::filesystem::path> voiceover_path(const std::filesystem::path& project_folder, std::string_view name);
}  // namespace narration

}  // namespace palvoro
