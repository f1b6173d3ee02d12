#pragma once
// Repair of recordings that a crash interrupted: every unfinished session
// is closed with the length of the video on disk, its tracks are listed from
// their folders, sessions without video are dropped, and "metadata.json" is
// rewritten.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::recover {

struct RecoveredSession {
  std::uint64_t index = 0;
  double duration_secs = 0;
  std::uint64_t segment_count = 0;
  std::uint64_t audio_tracks = 0;
  bool has_camera = false;
  bool operator==(const RecoveredSession&) const = default;
};

// The output folder itself, then its entries, that hold an unfinished
// session.
std::vector<std::filesystem::path> find_interrupted(const std::filesystem::path& output_folder);

Result<std::vector<RecoveredSession>> recover_recording(const std::filesystem::path& folder);

// What the person reads when the recording `name` could not be recovered
// (or made a project of): what is wrong in a plain sentence first, the
// error with its paths after. `free_bytes`: the free space of its disk,
// when known; a disk too full to record on is the reason given then.
std::string failure_text(std::string_view name, const Error& error, std::optional<std::uint64_t> free_bytes);

// Consecutive segment files from seg-00000.m4s.
std::uint64_t count_segments(const std::filesystem::path& folder);
// The end time in seconds of the video of a segmented folder.
std::optional<double> fmp4_duration(const std::filesystem::path& folder, std::uint64_t segments);
// The video frames the first `segments` segments hold, read from their
// fragment headers; none when one cannot be read.
std::optional<std::uint64_t> fmp4_frame_count(const std::filesystem::path& folder, std::uint64_t segments);
// (segments, seconds): (0, 0) without init.mp4; segments × the nominal length
// when the boxes cannot be read.
std::pair<std::uint64_t, double> segmented_duration(const std::filesystem::path& folder, double nominal_secs);
std::optional<json::Value> read_format_json(const std::filesystem::path& track_folder);

}  // namespace palvoro::recover
