/*
 * Turns a recorded track's peaks into a mesh of bars for the stretch of timeline in view.
 * track_shape rebuilds the pyramids when the waveform generation changes, returns the finished
 * mesh if a key hashed from its inputs still matches, and otherwise draws from chunks of levels
 * that bucket_value fills from the placed slices. What is reused lives in the WaveCache the caller
 * passes in. Clip volume is part of the chunk values, while track volume, mute and the volume line
 * are applied per bar, so changing those rebuilds the mesh but keeps the chunks.
 */
#include "editor/src/timeline/wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/src/timeline/peaks.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::timeline {
namespace {

constexpr std::uint64_t kChunk = 256;

// The exact bit pattern, so that a double can go into a hash. 0.0 and -0.0 differ here, which
// costs at most a needless rebuild.
std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double track_volume(const Slice& s, std::uint8_t kind) {
  return kind == 0 ? s.volume : kind == 1 ? s.system_volume : s.device_volume;
}

}  // namespace

LevelPyramid build_pyramid(const std::vector<float>& peaks) { return peaks::build_pyramid(peaks); }

float bucket_value(const TimelineModel& m, const LevelPyramid& pyr, std::uint8_t kind, double s, double e) {
  const auto& placed = m.placed;
  // The search needs the slices in output order with rising ends. A slice that ends exactly at s
  // is skipped, since spans are half open.
  auto it = std::partition_point(placed.begin(), placed.end(), [&](const PlacedSlice& p) { return !(p.end_ms() > s); });
  float best = 0;
  for (; it != placed.end() && it->start_ms < e; ++it) {
    const Slice& sl = it->slice;
    // Slides and holds play none of the recording's sound: their stored
    // source time is only where they were placed.
    if (!sl.is_source()) continue;
    const double start = it->start_ms, end = it->end_ms();
    if (!std::isfinite(start) || !std::isfinite(end) || !(sl.time_scale > 0)) continue;
    // The span is cut to the slice, then mapped to recording time. With start 1000, time scale 0.5
    // and source start 4000, the output span 1030 to 1060 reads the peaks from 4060 to 4120.
    const float v = peaks::range_peak(pyr, (std::max(s, start) - start) / sl.time_scale + sl.source_start_ms,
                                      (std::min(e, end) - start) / sl.time_scale + sl.source_start_ms);
    double vol = track_volume(sl, kind);
    // A clip played at more than double speed counts at a fifth of its volume: time scale 0.5 is
    // exactly 2x and keeps its level, 0.4 is 2.5x and is lowered. The margin keeps rounding at 2x
    // from tipping it over.
    if (sl.is_source() && 1 / sl.time_scale > 2.000001) vol *= 0.2;
    best = std::max(best, static_cast<float>(v * vol));
  }
  return best;
}

std::optional<std::shared_ptr<const WaveMesh>> track_shape(WaveCache& cache, const EditorState& state,
                                                           const TimelineModel& m, const Viewport& view,
                                                           std::uint8_t kind, ui_kit::Rect band, ui_kit::Rect clip,
                                                           ui_kit::Color colour, double volume, bool muted,
                                                           const std::vector<VolumePoint>& points) {
  if (state.waveform.generation != cache.generation_seen) {
    cache.generation_seen = state.waveform.generation;
    cache.tracks.clear();
    cache.gains.clear();
    for (const auto& t : state.waveform.tracks) {
      const auto k = static_cast<std::uint8_t>(t.kind);
      cache.tracks.emplace_back(k, build_pyramid(t.peaks));
      cache.gains.emplace_back(k, std::clamp(0.81f * t.display_gain, 0.5f, 16.f));
    }
    // Chunks and meshes were computed from the old peaks, and neither key contains the generation,
    // so they have to go with them.
    cache.buckets.clear();
    cache.meshes.clear();
  }
  const LevelPyramid* pyr = nullptr;
  for (const auto& [k, p] : cache.tracks)
    if (k == kind) pyr = &p;
  if (!pyr) return std::nullopt;
  static const auto empty = std::make_shared<const WaveMesh>();
  const double ppm = view.px_per_ms;
  const double B = 3 / ppm;
  const double Nd = std::ceil(m.total_ms / B);
  const float span_l = std::max(clip.min.x, band.min.x), span_r = std::min(clip.max.x, band.max.x);
  if (!(Nd >= 1) || !(span_r > span_l) || !std::isfinite(B)) return empty;
  // The cap keeps the cast to an integer defined for a huge or infinite total; a NaN total has
  // already failed the test above.
  const auto N = static_cast<std::int64_t>(std::min(Nd, 1e12));
  auto bucket_at = [&](float x) { return ((x - view.left) / ppm + view.start_ms) / B; };
  // One bucket more on each side, so that bars cut by the edge are still drawn.
  const std::int64_t first = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(bucket_at(span_l))) - 1, 0, N);
  const std::int64_t end = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(bucket_at(span_r))) + 1, 0, N);
  float g = 0.81f;
  for (const auto& [k, gain] : cache.gains)
    if (k == kind) g = gain;
  const double gain = muted ? 0 : g * std::min(volume, 1.5);

  std::uint64_t point_hash = points.size();
  for (const VolumePoint& p : points) point_hash = hash_mix(hash_mix(point_hash, bits(p.at_ms)), bits(p.gain));
  std::uint64_t key = 0;
  // Whatever changes the vertices must be in this key, or a stale mesh is returned. The band's
  // horizontal edges enter through first and end.
  for (std::uint64_t v : {std::uint64_t(first), std::uint64_t(end), bits(ppm), bits(view.start_ms), bits(view.left),
                          bits(band.min.y), bits(band.height()), m.slice_stamp, bits(gain), point_hash,
                          std::uint64_t(colour.r) << 24 | colour.g << 16 | colour.b << 8 | colour.a})
    key = hash_mix(key, v);
  auto& slot = cache.meshes[kind];
  if (slot.second && slot.first == key) return slot.second;

  // Scrolling is left out of this key, so the chunks survive it; zooming or a new slice stamp
  // starts another entry.
  const std::uint64_t zoom_key = hash_mix(bits(ppm), m.slice_stamp);
  auto& entries = cache.buckets[kind];
  auto found = std::find_if(entries.begin(), entries.end(), [&](const WaveCache::ZoomEntry& z) { return z.key == zoom_key; });
  if (found != entries.end()) {
    // The back of the deque is the entry used last, so pop_front below drops the one unused for
    // longest. The entry is moved out before erase invalidates the iterator.
    WaveCache::ZoomEntry moved = std::move(*found);
    entries.erase(found);
    entries.push_back(std::move(moved));
  } else {
    if (entries.size() >= 4) entries.pop_front();
    entries.push_back({zoom_key, {}, {}});
  }
  WaveCache::ZoomEntry& zoom = entries.back();

  auto mesh = std::make_shared<WaveMesh>();
  const float mid = (band.min.y + band.max.y) / 2;
  const float half_room = band.height() / 2 - 2;
  TimelineModel const& model = m;
  std::shared_ptr<const std::vector<float>> chunk;
  std::uint64_t chunk_index = ~std::uint64_t(0);
  for (std::int64_t b = first; b < end; ++b) {
    const auto c = static_cast<std::uint64_t>(b) / kChunk;
    if (c != chunk_index) {
      chunk_index = c;
      auto hit = zoom.chunks.find(c);
      if (hit != zoom.chunks.end()) {
        chunk = hit->second;
      } else {
        auto values = std::make_shared<std::vector<float>>(kChunk);
        // A chunk is filled whole, even past the last slice, where bucket_value gives 0. Its start
        // is a multiple of 256 buckets, so it fits any scroll position.
        for (std::uint64_t i = 0; i < kChunk; ++i) {
          const double s = static_cast<double>(c * kChunk + i) * B;
          (*values)[i] = bucket_value(model, *pyr, kind, s, s + B);
        }
        chunk = values;
        zoom.chunks[c] = chunk;
        zoom.order.push_back(c);
        ++cache.chunks_computed;
        if (zoom.order.size() > 64) {
          zoom.chunks.erase(zoom.order.front());
          zoom.order.pop_front();
        }
      }
    }
    const auto i = static_cast<std::size_t>(static_cast<std::uint64_t>(b) % kChunk);
    const float v = i < chunk->size() ? (*chunk)[i] : 0.f;
    double line = 1;
    if (!points.empty()) line = volume::gain_at(points, source_ms_at(model, static_cast<double>(b) * B));
    const float x = static_cast<float>((static_cast<double>(b) * B - view.start_ms) * ppm + view.left);
    // The square root lifts quiet sound: a level of 0.25 fills half the room. The floor of 0.75 px
    // keeps a thin line through silence and muted tracks.
    const float h = std::max(static_cast<float>(std::sqrt(std::min(v * gain * line, 1.0))) * half_room, 0.75f);
    const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
    mesh->vertices.push_back({{x, mid - h}, colour});
    mesh->vertices.push_back({{x + 2, mid - h}, colour});
    mesh->vertices.push_back({{x, mid + h}, colour});
    mesh->vertices.push_back({{x + 2, mid + h}, colour});
    for (std::uint32_t j : {0u, 1u, 2u, 2u, 1u, 3u}) mesh->indices.push_back(base + j);
  }
  slot = {key, mesh};
  return std::shared_ptr<const WaveMesh>(mesh);
}

// Counts the stored elements by size; the overhead of maps, deques and spare capacity is not
// included.
std::uint64_t wave_cache_bytes(const WaveCache& cache) {
  std::uint64_t total = 0;
  for (const auto& [kind, pyramid] : cache.tracks)
    for (const auto& level : pyramid) total += level.size() * sizeof(float);
  for (const auto& [kind, zooms] : cache.buckets)
    for (const auto& zoom : zooms)
      for (const auto& [index, chunk] : zoom.chunks) total += chunk ? chunk->size() * sizeof(float) : 0;
  for (const auto& [kind, mesh] : cache.meshes)
    if (mesh.second)
      total += mesh.second->vertices.size() * sizeof(ui_kit::MeshVertex) + mesh.second->indices.size() * sizeof(std::uint32_t);
  return total;
}

}  // namespace palvoro::timeline
