/*
 * Cleans every volume line's points, pulls the microphone down under camera takes, then lays each
 * line over the slices.
 */
#include "compositor/src/audio/volume_lines.h"

#include <algorithm>
#include <cmath>

#include "project/src/timeline.h"

namespace palvoro::volume {

std::vector<OutputVolumeLine> output_lines(std::span<const VolumeLine> lines, std::span<const Slice> slices,
                                           std::span<const std::pair<double, double>> camera_takes) {
  // Points that are not numbers are dropped and gains held to 0..2, so a
  // damaged line can never make the sound not a number.
  std::vector<VolumeLine> all(lines.begin(), lines.end());
  // Non-finite points have to go before the sort, since a NaN time would break the ordering it
  // relies on.
  for (VolumeLine& l : all) {
    std::erase_if(l.points, [](const VolumePoint& p) { return !std::isfinite(p.at_ms) || !std::isfinite(p.gain); });
    for (VolumePoint& p : l.points) p.gain = std::clamp(p.gain, 0.0, 2.0);
    std::stable_sort(l.points.begin(), l.points.end(),
                     [](const VolumePoint& a, const VolumePoint& b) { return a.at_ms < b.at_ms; });
  }
  if (!camera_takes.empty()) {
    auto points = line_points(all, VolumeTrack::Microphone);
    // Each span edits the points the previous one returned, so the dips add up.
    for (const auto& [s, e] : camera_takes) points = set_span(points, s, e, 0.0, 60.0).points;
    all = replace_line(all, VolumeTrack::Microphone, std::move(points));
  }
  std::vector<OutputVolumeLine> out;
  for (const auto& l : all) {
    // A line that can't be placed gets no entry, and line_for_track then finds nothing for its
    // track.
    if (auto placed = PlacedVolumeLine::make(l.points, slices, 48000)) out.push_back({l.track, l.points, std::move(*placed)});
  }
  return out;
}

// The pointer is into the caller's storage and lasts only as long; the first match wins.
const OutputVolumeLine* line_for_track(std::span<const OutputVolumeLine> lines, VolumeTrack track) {
  for (const auto& l : lines) {
    if (l.track == track) return &l;
  }
  return nullptr;
}

}  // namespace palvoro::volume
