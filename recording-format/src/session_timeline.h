#pragma once
// How a folder's sessions hang together: laid end to end as the recording's
// source timeline, moments placed on it, the next session's index, and
// sessions completed from what is on disk after a writer failure or a crash.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

// Files with the extension "m4s" in a folder (0 when it cannot be listed).
std::uint64_t count_segment_files(const std::filesystem::path& folder);

class RecordingTimeline {
 public:
  struct Span {
    double start_process_ms = 0;
    double start_s = 0;   // where the session begins on the timeline
    double length_s = 0;  // its length
  };

  // Each session in list order for its `duration_ms`, or, without an end
  // time, one second per segment file in its folder.
  static RecordingTimeline lay_out(const std::filesystem::path& folder, const Metadata& metadata);
  // The same with the sessions' lengths in seconds given.
  static RecordingTimeline from_lengths(const std::vector<Session>& sessions, std::span<const double> lengths_s);

  const std::vector<Span>& spans() const { return spans_; }
  double total_s() const;

  // The first session (in list order) whose span, both ends included, holds
  // a process-ms moment; none when no session does.
  std::optional<std::size_t> session_at(double process_ms) const;
  // The moment's timeline time in seconds, or none.
  std::optional<double> place(double process_ms) const;

 private:
  std::vector<Span> spans_;
};

// The first session in list order with this index.
const Session* find_session(const Metadata& metadata, std::uint64_t index);

// The session time in seconds at which an orientation change takes effect:
// its offset from the session's start (not below 0), 0 within the first 4 ms,
// else moved to the first frame presented at or after 4 ms before it.
// `frame_times_s` are the session video's presentation times, ascending.
double orientation_session_time(const OrientationChange& change, const Session& session,
                                std::span<const double> frame_times_s);

// The index for a session added to the folder: one more than the highest in
// the metadata (0 for none), skipping numbers whose folder already exists.
std::uint64_t next_session_index(const std::filesystem::path& folder, const Metadata& metadata);

// What a session's folder holds of its video.
struct DiskVideo {
  std::uint64_t segment_count = 0;      // "m4s" files
  std::optional<double> length_ms;      // measured from the segments, when they can be read
  std::uint64_t frame_count = 0;        // frames measured
};
DiskVideo measure_disk_video(const std::filesystem::path& video_folder);

// Completes a session whose segment writer failed, from its folder: its
// length is the smaller of the measured video length and `frame_span_ms`.
// Returns false when no segment was found and the session is to be removed.
bool complete_after_writer_failure(const std::filesystem::path& folder, Session& session, double frame_span_ms);

// Crash recovery: every session that is neither finalized nor has an end
// time is completed from its folder (length measured, or one second per
// segment), and tracks missing from the list are rebuilt from their folders'
// "format.json". Returns whether anything changed; the caller writes the file.
bool recover_sessions(const std::filesystem::path& folder, Metadata& metadata);

// Marks every session of a recording folder as a generated picture and
// rewrites its "metadata.json".
Status mark_placeholders(const std::filesystem::path& folder);

// Keeps an audio track on session time while it is captured: silence fills
// a track that falls behind, samples are dropped from a track ahead, by more
// than 48 frames either way.
class AudioTrackAligner {
 public:
  explicit AudioTrackAligner(std::uint32_t sample_rate) : rate_(sample_rate) {}

  struct Step {
    std::uint64_t silence = 0;  // frames of silence to write first
    std::uint64_t skip = 0;     // frames to drop from the buffer's start
    std::uint64_t append = 0;   // frames of the buffer to write after them
  };

  // A buffer of `frames` frames whose first frame was captured at
  // `buffer_time_s` seconds of session time.
  Step push(double buffer_time_s, std::uint64_t frames);

  // Silence to add at the end so that the track covers the session.
  std::uint64_t finish(double session_length_ms);

  std::uint64_t frames() const { return written_; }
  std::uint64_t filled_frames() const { return filled_; }
  // Session time of the first captured sample, once there is one.
  std::optional<double> start_offset_ms() const { return start_offset_ms_; }

  static constexpr std::uint64_t kTolerance = 48;

 private:
  std::uint32_t rate_;
  std::uint64_t written_ = 0;
  std::uint64_t filled_ = 0;
  std::optional<double> start_offset_ms_;
};

}  // namespace palvoro
