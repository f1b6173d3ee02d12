#pragma once
// Timeline markers: named points on the recording's time axis, added in the
// editor or dropped while recording (the recorder's "markers.json").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

struct Slice;
namespace timeline {
class Layout;
}

// `Removed`: a recorded marker the user deleted, kept so that the next merge
// does not bring it back.
enum class MarkerOrigin : std::uint8_t { Recorded, User, Removed };
PV_JSON(MarkerOrigin);

struct Marker {
  std::uint64_t id = 0;
  double source_ms = 0;
  std::string label;
  MarkerOrigin origin = MarkerOrigin::User;
  std::optional<std::string> recorded_id;  // the id in markers.json
  bool operator==(const Marker&) const = default;
};
PV_JSON(Marker);

// One entry of markers.json.
struct RecordedMarker {
  std::string id;
  double unix_ms = 0;
  double process_ms = 0;  // on the recorder's process clock
  std::optional<std::string> label;
  bool operator==(const RecordedMarker&) const = default;
};
PV_JSON(RecordedMarker);

// The whole of markers.json.
struct MarkerLog {
  std::uint32_t version = 1;
  std::vector<RecordedMarker> markers;

  // Reads "markers.json" of a recording folder; a missing file is an empty
  // log of version 1.
  static Result<MarkerLog> read(const std::filesystem::path& recording_folder);
  // recording_folder/"markers.json".
  static std::filesystem::path path(const std::filesystem::path& recording_folder);
  // Replaces "markers.json" atomically with the log.
  static Status write(const std::filesystem::path& recording_folder, const MarkerLog& log);
  // Adds a marker (replacing one of the same id) and keeps the log sorted by
  // process time. A log that cannot be read or parsed is left as it is and
  // the marker is not added.
  static Status add(const std::filesystem::path& recording_folder, const RecordedMarker& marker);

  bool operator==(const MarkerLog&) const = default;
};
PV_JSON(MarkerLog);

// One recorded session on the recorder's process clock.
struct RecordingSpan {
  double process_start_ms = 0;
  double length_ms = 0;
  double source_start_ms = 0;
};

struct OutputMarker {
  double output_ms = 0;
  Marker marker;
};

namespace markers {

std::vector<Marker> normalized(std::vector<Marker> list);
// Adds the recorded markers the project does not know yet, ids taken from
// `next_id` (the project's id counter), then normalises.
std::vector<Marker> merge_recorded(std::span<const Marker> list, std::span<const RecordedMarker> recorded,
                                   std::span<const RecordingSpan> spans, std::uint64_t& next_id);
std::vector<Marker> upsert(std::span<const Marker> list, const Marker& marker);
std::vector<Marker> remove(std::span<const Marker> list, std::uint64_t id);
std::vector<Marker> rename(std::span<const Marker> list, std::uint64_t id, std::string_view text);
std::vector<Marker> move_to(std::span<const Marker> list, std::uint64_t id, double source_ms);
// The shown markers with their output times, sorted by output time.
std::vector<OutputMarker> in_output_order(std::span<const Marker> list, std::span<const Slice> slices);
std::vector<OutputMarker> in_output_order(std::span<const Marker> list, const timeline::Layout& layout);

}  // namespace markers

}  // namespace palvoro
