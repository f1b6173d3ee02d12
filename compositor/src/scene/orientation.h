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

// The turns of a sorted change list (see `load`), collapsed.
std::vector<DeviceTurn> collapse(std::span<const OrientationChange> changes, const Metadata& metadata);

// Reads the external device's log; none without a device.
Result<std::vector<DeviceTurn>> load(const std::filesystem::path& folder, const Metadata& metadata);

OrientationTrack track(std::vector<DeviceTurn> turns, std::span<const SessionSpan> sessions,
                       const timeline::Layout& layout);

std::size_t turn_index_at(const OrientationTrack& track, std::span<const SessionSpan> sessions, double source_s);

OrientationState at_time(const OrientationTrack& track, std::span<const SessionSpan> sessions, double source_s,
                         double t);

}  // namespace orientation
}  // namespace palvoro
