#pragma once
// Volume lines: gain automation over one audio track, drawn as points on the
// recording's time axis with straight lines between them, and the same line
// laid over the slices for the mixer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro {

struct Slice;

// The six mixable tracks, in the order lines are kept.
enum class VolumeTrack : std::uint8_t { Microphone, System, Device, Narration, Voiceover, Music };
PV_JSON(VolumeTrack);

struct VolumePoint {
  double at_ms = 0;  // recording ms
  double gain = 1;   // linear factor, 0..2
  bool operator==(const VolumePoint&) const = default;
};
PV_JSON(VolumePoint);

struct VolumeLine {
  VolumeTrack track = VolumeTrack::Microphone;
  std::vector<VolumePoint> points;
  bool operator==(const VolumeLine&) const = default;
};
PV_JSON(VolumeLine);

// A stretch of a sound file placed on the output timeline, as the scene's
// audio mix plays it.
struct AudioClip {
  std::filesystem::path file;
  double output_start_ms = 0;
  double length_ms = 0;    // on the output timeline
  double rate = 1.0;       // file ms per output ms
  double file_start_ms = 0;
  float gain = 1.0f;
  VolumeTrack track = VolumeTrack::Narration;
  bool operator==(const AudioClip&) const = default;
};

namespace volume {

// The points with an index into them.
struct PointsAt {
  std::vector<VolumePoint> points;
  std::size_t index = 0;
};

struct SpanEdit {
  std::vector<VolumePoint> points;
  std::size_t first = 0;   // the first plateau point
  std::size_t second = 0;  // the second plateau point
};

double gain_at(std::span<const VolumePoint> points, double ms);
std::vector<VolumePoint> line_points(std::span<const VolumeLine> lines, VolumeTrack track);
std::vector<VolumePoint> normalize_points(std::vector<VolumePoint> points);
SpanEdit set_span(std::span<const VolumePoint> points, double from_ms, double to_ms, double gain, double ramp_ms);
PointsAt insert_point(std::span<const VolumePoint> points, double ms, double gain);
PointsAt add_point_on_line(std::span<const VolumePoint> points, double ms);
std::vector<VolumePoint> remove_point(std::span<const VolumePoint> points, std::size_t index);
// Point `index` moved to (ms, gain): it stays 1 ms clear of its neighbours
// and not before 0, its gain within 0..2. An index past the list changes
// nothing.
std::vector<VolumePoint> move_point(std::span<const VolumePoint> points, std::size_t index, double ms, double gain);
std::vector<VolumePoint> set_point_gains(std::span<const VolumePoint> points, std::span<const std::size_t> indices, double gain);
std::vector<VolumeLine> replace_line(std::span<const VolumeLine> lines, VolumeTrack track, std::vector<VolumePoint> points);

}  // namespace volume

// A volume line laid over the slices, evaluated per output sample frame.
class PlacedVolumeLine {
 public:
  struct Segment {
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
    double source_start_ms = 0;
    double source_ms_per_frame = 0;
  };

  // None when the line has no points. `sample_rate` must be above 0.
  static std::optional<PlacedVolumeLine> make(std::span<const VolumePoint> points, std::span<const Slice> slices,
                                              std::uint32_t sample_rate);

  float gain_at_frame(std::uint64_t frame) const;
  float gain_at_ms(double ms) const;
  // Scales interleaved samples in place; `first_frame` is the output frame of
  // the block's first frame. A trailing partial frame is left alone.
  void apply(std::span<float> samples, std::uint64_t first_frame, std::uint64_t channels) const;

  const std::vector<Segment>& segments() const { return segments_; }
  std::uint64_t crossfade_frames() const { return crossfade_frames_; }

 private:
  std::size_t segment_of(std::uint64_t frame) const;
  float segment_gain(std::size_t i, std::uint64_t frame) const;

  std::vector<Segment> segments_;
  std::vector<VolumePoint> points_;
  double sample_rate_ = 0;
  std::uint64_t crossfade_frames_ = 1;
};

}  // namespace palvoro
