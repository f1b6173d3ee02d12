/*
 * Edits the gain points of a track and evaluates them, first over recording time and then per
 * output frame. The editing functions copy their input and return a new list; those that add
 * points run it through normalize_points, which sets up the time order that the binary search in
 * gain_at needs. PlacedVolumeLine::make turns the slices into frame ranges. After that, segment_of
 * finds the range of a frame, and segment_gain turns the frame back into recording time and asks
 * gain_at.
 */
#include "project/src/volume.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "project/src/timeline.h"

namespace palvoro {

constexpr auto kVolumeTrack =
    json::enumeration<VolumeTrack>("VolumeTrack", {"microphone", "system", "device", "narration", "voiceover", "music"});
PV_JSON_IMPL(VolumeTrack, kVolumeTrack)

constexpr auto kVolumePoint = json::record<VolumePoint>("VolumePoint",  //
                                                        json::req("atMs", &VolumePoint::at_ms),
                                                        json::req("gain", &VolumePoint::gain));
PV_JSON_IMPL(VolumePoint, kVolumePoint)

constexpr auto kVolumeLine = json::record<VolumeLine>("VolumeLine",  //
                                                      json::req("track", &VolumeLine::track),
                                                      json::req("points", &VolumeLine::points));
PV_JSON_IMPL(VolumeLine, kVolumeLine)

namespace {
// Rounds half away from zero to an unsigned count, saturating; negative and NaN give 0.
std::uint64_t round_u64(double v) {
  // Written as a negation because NaN fails every comparison; `v <= 0` would let it through to the
  // cast.
  if (!(v > 0)) return 0;
  double r = std::round(v);
  // 2^64 is the first double too large for the cast, which would be undefined from there on.
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

// A gain that is not finite becomes 1, so infinity leaves the sound unchanged instead of giving
// the upper bound of 2.
double clamp_gain(double g) { return std::isfinite(g) ? std::clamp(g, 0.0, 2.0) : 1.0; }
}  // namespace

namespace volume {

// Flat before the first point and after the last, straight between two neighbours; the points must
// be sorted by time. With (0 ms, 1) and (1000 ms, 0), 250 ms gives 1 + 250 × (0 - 1) / 1000 =
// 0.75.
double gain_at(std::span<const VolumePoint> points, double ms) {
  if (points.empty()) return 1.0;
  if (ms <= points.front().at_ms) return points.front().gain;
  if (ms >= points.back().at_ms) return points.back().gain;
  auto it = std::upper_bound(points.begin(), points.end(), ms, [](double t, const VolumePoint& p) { return t < p.at_ms; });
  if (it == points.end() || it == points.begin()) return points.back().gain;  // only for a time that is not a number
  const VolumePoint& b = *it;
  const VolumePoint& a = *(it - 1);
  double span = b.at_ms - a.at_ms;
  // In a sorted list a.at_ms <= ms < b.at_ms, so the span is positive; this keeps the division
  // from a zero or NaN span in other lists.
  if (!(span > 0)) return b.gain;
  return a.gain + (ms - a.at_ms) * (b.gain - a.gain) / span;
}

// The first line of the track wins. A track without one gives an empty list, which gain_at reads
// as a gain of 1.
std::vector<VolumePoint> line_points(std::span<const VolumeLine> lines, VolumeTrack track) {
  for (const auto& l : lines) {
    if (l.track == track) return l.points;
  }
  return {};
}

std::vector<VolumePoint> normalize_points(std::vector<VolumePoint> points) {
  std::vector<VolumePoint> kept;
  for (auto p : points) {
    if (!std::isfinite(p.at_ms) || !std::isfinite(p.gain)) continue;
    p.at_ms = std::max(p.at_ms, 0.0);
    p.gain = std::clamp(p.gain, 0.0, 2.0);
    kept.push_back(p);
  }
  // The sort is stable so that points at the same time keep their input order: one appended last
  // then wins the merge below.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const VolumePoint& a, const VolumePoint& b) { return timeline::total_less(a.at_ms, b.at_ms); });
  std::vector<VolumePoint> out;
  for (const auto& p : kept) {
    // The later point replaces the earlier, and the next is measured from the replacement, so a
    // close run collapses into its last point: 0, 0.6 and 1.2 ms leave only 1.2.
    if (!out.empty() && p.at_ms < out.back().at_ms + 1.0) {
      out.back() = p;
    } else {
      out.push_back(p);
    }
  }
  return out;
}

// Holds one gain between two times and ramps back to the old curve on both sides. On an empty
// line, 1000 to 2000 ms at gain 0.5 with a ramp of 50 gives (950, 1), (1000, 0.5), (2000, 0.5),
// (2050, 1), with `first` 1 and `second` 2.
SpanEdit set_span(std::span<const VolumePoint> points, double x, double y, double gain, double ramp) {
  if (std::isnan(x)) x = y;
  if (std::isnan(y)) y = x;
  double lo = std::max(std::fmin(x, y), 0.0);
  double hi = std::max(std::fmax(x, y), 0.0);
  if (std::isnan(lo)) lo = 0;  // neither end is a number
  if (std::isnan(hi)) hi = 0;
  double r = std::fmax(ramp, 1.0);
  double ramp_start = std::max(lo - r, 0.0);
  double ramp_end = hi + r;
  double g = clamp_gain(gain);
  // Read from the old points, so that the ramps meet the curve as it was before the edit.
  double before = gain_at(points, ramp_start);
  double after = gain_at(points, ramp_end);
  std::vector<VolumePoint> next;
  for (const auto& p : points) {
    // The extra 1 ms drops old points that normalize_points would otherwise merge with the ends of
    // the ramps.
    if (p.at_ms < ramp_start - 1 || p.at_ms > ramp_end + 1) next.push_back(p);
  }
  // Close to time 0 there may be less than 1 ms for the ramp; its start point would be merged into
  // the plateau anyway.
  if (lo - ramp_start >= 1.0) next.push_back({ramp_start, before});
  next.push_back({lo, g});
  // The minimum distances of 1 and 2 ms keep these points apart in the merge even when both ends
  // of the span are equal.
  next.push_back({std::max(hi, lo + 1), g});
  next.push_back({std::max(ramp_end, lo + 2), after});
  SpanEdit out;
  out.points = normalize_points(std::move(next));
  for (std::size_t i = 0; i < out.points.size(); ++i) {
    if (std::abs(out.points[i].at_ms - lo) <= 1e-9) {
      out.first = i;
      break;
    }
  }
  out.second = out.points.empty() ? 0 : std::min(out.first + 1, out.points.size() - 1);
  return out;
}

PointsAt insert_point(std::span<const VolumePoint> points, double ms, double gain) {
  std::vector<VolumePoint> next(points.begin(), points.end());
  next.push_back({ms, gain});
  PointsAt out;
  out.points = normalize_points(std::move(next));
  if (out.points.size() < 2) return out;
  // Negative times were moved to 0 by normalize_points, so the search must look there too. It goes
  // by nearest time because sorting and merging may have changed the positions.
  double x = std::max(ms, 0.0);
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < out.points.size(); ++i) {
    double d = std::abs(out.points[i].at_ms - x);
    if (d < best) {
      best = d;
      out.index = i;
    }
  }
  return out;
}

// The new point takes the gain the line already has there, so the curve keeps its shape unless the
// point merges with a neighbour.
PointsAt add_point_on_line(std::span<const VolumePoint> points, double ms) {
  return insert_point(points, ms, gain_at(points, ms));
}

std::vector<VolumePoint> move_point(std::span<const VolumePoint> points, std::size_t index, double ms, double gain) {
  std::vector<VolumePoint> out(points.begin(), points.end());
  if (index >= out.size() || !std::isfinite(ms)) return out;
  double lo = index > 0 ? out[index - 1].at_ms + 1 : 0.0;
  double hi = index + 1 < out.size() ? out[index + 1].at_ms - 1 : std::numeric_limits<double>::infinity();
  lo = std::max(lo, 0.0);
  // Neighbours less than 2 ms apart leave no room between the limits, and std::clamp requires lo
  // <= hi.
  if (hi < lo) hi = lo;
  out[index].at_ms = std::clamp(ms, lo, hi);
  out[index].gain = clamp_gain(gain);
  return out;
}

std::vector<VolumePoint> remove_point(std::span<const VolumePoint> points, std::size_t index) {
  std::vector<VolumePoint> out(points.begin(), points.end());
  if (index < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

std::vector<VolumePoint> set_point_gains(std::span<const VolumePoint> points, std::span<const std::size_t> indices,
                                         double gain) {
  std::vector<VolumePoint> out(points.begin(), points.end());
  double g = clamp_gain(gain);
  for (auto i : indices) {
    if (i < out.size()) out[i].gain = g;
  }
  return out;
}

// Leaves at most one line for the track; points that normalize to nothing remove it.
std::vector<VolumeLine> replace_line(std::span<const VolumeLine> lines, VolumeTrack track, std::vector<VolumePoint> points) {
  auto normalized = normalize_points(std::move(points));
  std::vector<VolumeLine> out;
  for (const auto& l : lines) {
    if (l.track != track) out.push_back(l);
  }
  if (!normalized.empty()) out.push_back({track, std::move(normalized)});
  std::stable_sort(out.begin(), out.end(), [](const VolumeLine& a, const VolumeLine& b) { return a.track < b.track; });
  return out;
}

}  // namespace volume

std::optional<PlacedVolumeLine> PlacedVolumeLine::make(std::span<const VolumePoint> points, std::span<const Slice> slices,
                                                       std::uint32_t sample_rate) {
  if (points.empty()) return std::nullopt;
  PlacedVolumeLine line;
  line.points_.assign(points.begin(), points.end());
  line.sample_rate_ = static_cast<double>(sample_rate);
  double rate = line.sample_rate_;
  double sum = 0;
  std::uint64_t prev_end = 0;
  for (const auto& s : slices) {
    sum += s.output_len_ms();
    Segment seg;
    seg.start_frame = prev_end;
    // Rounding the running sum keeps errors from adding up: three slices of 33.33 ms at 1000 Hz
    // end at frames 33, 67 and 100, where lengths rounded singly would end at 99.
    seg.end_frame = round_u64(sum / 1000 * rate);
    seg.source_start_ms = s.source_start_ms;
    seg.source_ms_per_frame = 1000 / rate / s.time_scale;
    prev_end = seg.end_frame;
    line.segments_.push_back(seg);
  }
  line.crossfade_frames_ = std::max<std::uint64_t>(round_u64(0.01 * rate), 1);
  return line;
}

// Finds the first segment whose end lies beyond the frame, which skips segments of zero frames.
// Frames past the end belong to the last segment.
std::size_t PlacedVolumeLine::segment_of(std::uint64_t frame) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), frame,
                             [](std::uint64_t n, const Segment& s) { return n < s.end_frame; });
  if (it == segments_.end()) return segments_.empty() ? 0 : segments_.size() - 1;
  return static_cast<std::size_t>(it - segments_.begin());
}

float PlacedVolumeLine::segment_gain(std::size_t i, std::uint64_t n) const {
  if (i >= segments_.size()) return static_cast<float>(volume::gain_at(points_, 0));
  const Segment& seg = segments_[i];
  std::uint64_t k = n > seg.start_frame ? n - seg.start_frame : 0;
  double t = seg.source_start_ms + static_cast<double>(k) * seg.source_ms_per_frame;
  float g = static_cast<float>(volume::gain_at(points_, t));
  // After a cut the gain slides from the previous segment's final value to this one's, avoiding a
  // step. From 1 to 0.2 over 480 frames, frame 240 gets 1 + 0.5 × (0.2 - 1) = 0.6.
  if (i == 0 || k >= crossfade_frames_) return g;
  const Segment& prev = segments_[i - 1];
  double prev_end_ms =
      prev.source_start_ms + static_cast<double>(prev.end_frame - prev.start_frame) * prev.source_ms_per_frame;
  float p = static_cast<float>(volume::gain_at(points_, prev_end_ms));
  float f = static_cast<float>(k) / static_cast<float>(crossfade_frames_);
  return p + f * (g - p);
}

float PlacedVolumeLine::gain_at_frame(std::uint64_t frame) const { return segment_gain(segment_of(frame), frame); }

float PlacedVolumeLine::gain_at_ms(double ms) const {
  return gain_at_frame(round_u64(std::max(ms, 0.0) / 1000 * sample_rate_));
}

void PlacedVolumeLine::apply(std::span<float> samples, std::uint64_t first_frame, std::uint64_t channels) const {
  std::uint64_t c = std::max<std::uint64_t>(channels, 1);
  std::uint64_t frames = samples.size() / c;
  if (frames == 0) return;
  // One search is enough: frame numbers only grow within the block, so the loop just steps the
  // segment forward.
  std::size_t seg = segment_of(first_frame);
  for (std::uint64_t j = 0; j < frames; ++j) {
    std::uint64_t n = first_frame + j;
    while (seg + 1 < segments_.size() && n >= segments_[seg].end_frame) ++seg;
    float g = segment_gain(seg, n);
    if (channels == 0) continue;
    for (std::uint64_t ch = 0; ch < c; ++ch) samples[j * c + ch] *= g;
  }
}

}  // namespace palvoro
