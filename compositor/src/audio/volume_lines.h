#pragma once
// The project's volume lines laid on the output timeline at 48 kHz, with the
// screen recording's microphone silenced wherever a camera take plays.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "project/src/volume.h"

namespace palvoro::volume {

struct OutputVolumeLine {
  VolumeTrack track = VolumeTrack::Microphone;
  std::vector<VolumePoint> points;  // the line's points, source ms
  PlacedVolumeLine line;            // the same laid over the slices

  // Lines made from the same points over equal slices are equal.
  bool same_points(const OutputVolumeLine& other) const { return track == other.track && points == other.points; }
};

// One entry per line with points, in the order of the lines (sorted by track
// once a microphone line was added). `camera_takes` are sorted source spans
// in ms; the microphone dips to 0 over each with 60 ms ramps.
std::vector<OutputVolumeLine> output_lines(std::span<const VolumeLine> lines, std::span<const Slice> slices,
                                           std::span<const std::pair<double, double>> camera_takes);

// The line of a track, or none.
const OutputVolumeLine* line_for_track(std::span<const OutputVolumeLine> lines, VolumeTrack track);

}  // namespace palvoro::volume
