#pragma once
// Device orientation over time: the turns of an external device recorded
// over a cable, placed on the output timeline, each animated as a 0.6 s
// quarter turn centred on its moment.

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "project/src/timeline.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

struct SessionSpan;

enum class TurnAnimation : std::uint8_t { None, Instant, Clockwise, CounterClockwise };

struct DeviceTurn {
  std::size_t session = 0;  // index into the recording's sessions
  double time = 0;          // seconds since the session's start
  int quarters = 0;         // the device's rotation / 90, 0..3
  int turns = 0;            // quarter turns the picture has made, 0..3
  TurnAnimation animation = TurnAnimation::None;
  bool operator==(const DeviceTurn&) const = default;
};

struct OrientationTrack {
  std::vector<DeviceTurn> turns;
  std::vector<std::pair<double, std::size_t>> placed;  // (output s, turn index) of turns animated on screen
};

// The answer at one time: the animated part of the rotation (radians) and
// the state of the turn in force.
struct OrientationState {
  double angle = 0;
  int quarters = 0;
  int turns = 0;
};

namespace orientation {

// The turns of a sorted change list (see `load`), collapsed. A change later
// than 4 ms into its session moves to the first video frame after its time
// less 4 ms, when `frame_times` holds that session's frame times (seconds
// from the session's first frame, ascending; indexed like the metadata's
// sessions, empty for a session whose video was not read).
std::vector<DeviceTurn> collapse(std::span<const OrientationChange> changes, const Metadata& metadata,
                                 std::span<const std::vector<double>> frame_times = {});

// Reads the external device's log; none without a device. The change times
// are snapped to the frames of the sessions' videos found in
// `session_folders` (one per metadata session; an empty path or a video that
// cannot be read leaves that session's times as logged).
Result<std::vector<DeviceTurn>> load(const std::filesystem::path& folder, const Metadata& metadata,
                                     std::span<const std::filesystem::path> session_folders = {});

OrientationTrack track(std::vector<DeviceTurn> turns, std::span<const SessionSpan> sessions,
                       const timeline::Layout& layout);

std::size_t turn_index_at(const OrientationTrack& track, std::span<const SessionSpan> sessions, double source_s);

OrientationState at_time(const OrientationTrack& track, std::span<const SessionSpan> sessions, double source_s,
                         double t);

}  // namespace orientation
}  // namespace palvoro
