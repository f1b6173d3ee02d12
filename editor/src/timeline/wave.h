#pragma once
// Waveforms of the recorded tracks as the edit plays them: a thin bar every
// 3 px, mirrored about the band's middle, following cuts, speed, slides and
// holds, each clip's own volume and the track's volume line. Level bins are
// read through a max pyramid, bucket values are kept in chunks of 256 per
// zoom level, and the finished mesh per track.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "editor/src/timeline/coords.h"
#include "project/src/volume.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::timeline {

struct WaveMesh {
  std::vector<ui_kit::MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// A series of 10 ms peaks and each coarser level (pairwise maxima).
using LevelPyramid = std::vector<std::vector<float>>;
LevelPyramid build_pyramid(const std::vector<float>& peaks);

struct WaveCache {
  struct ZoomEntry {
    std::uint64_t key = 0;
    std::map<std::uint64_t, std::shared_ptr<const std::vector<float>>> chunks;
    std::deque<std::uint64_t> order;
  };
  std::uint64_t generation_seen = ~std::uint64_t(0);
  std::vector<std::pair<std::uint8_t, LevelPyramid>> tracks;
  std::vector<std::pair<std::uint8_t, float>> gains;
  std::map<std::uint8_t, std::deque<ZoomEntry>> buckets;
  std::map<std::uint8_t, std::pair<std::uint64_t, std::shared_ptr<const WaveMesh>>> meshes;
  std::uint64_t chunks_computed = 0;  // how many chunks were ever computed
};
// The bytes the cache holds: level pyramids, bucket chunks and meshes.
std::uint64_t wave_cache_bytes(const WaveCache& cache);

// The waveform of one track inside `band`, visible within `clip`. None when
// the track has no levels yet; an empty mesh when nothing shows.
std::optional<std::shared_ptr<const WaveMesh>> track_shape(WaveCache& cache, const EditorState& state,
                                                           const TimelineModel& model, const Viewport& view,
                                                           std::uint8_t kind, ui_kit::Rect band, ui_kit::Rect clip,
                                                           ui_kit::Color colour, double volume, bool muted,
                                                           const std::vector<VolumePoint>& points);

// The level of output span [s, e) over the placed slices for one track.
float bucket_value(const TimelineModel& model, const LevelPyramid& pyramid, std::uint8_t kind, double s, double e);

}  // namespace palvoro::timeline
