#include "compositor/src/scene/camera_faces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "compositor/src/scene/scene.h"

namespace palvoro {
namespace camera_analysis {

namespace {

// Where pictures placed by output time begin on the camera track's timeline.
constexpr double kPseudoBase = 1'000'000;

}  // namespace

std::shared_ptr<webcam::CameraAnalysis> shared(const std::filesystem::path& video, double length) {
  // The map's lock is held only to find the video's entry: reading one
  // camera's cache (up to a hundred megabytes of mattes) keeps only those
  // who ask for that camera waiting, never the window asking for another.
  struct Entry {
    std::once_flag opened;
    std::shared_ptr<webcam::CameraAnalysis> analysis;
  };
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::shared_ptr<Entry>> analyses;
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex);
    auto& slot = analyses[video];
    if (!slot) slot = std::make_shared<Entry>();
    entry = slot;
  }
  std::call_once(entry->opened, [&] { entry->analysis = webcam::CameraAnalysis::open(video, length); });
  return entry->analysis;
}

std::vector<PlacedFace> faces(std::span<const CameraSource> sources, const timeline::Layout& layout,
                              std::span<const Span> direct_spans) {
  std::vector<PlacedFace> out;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const CameraSource& src = sources[i];
    if (!src.analysis) continue;
    const double until = i + 1 < sources.size() ? sources[i + 1].from : HUGE_VAL;
    const double speed = std::isfinite(src.speed) && src.speed > 0 ? src.speed : 1.0;
    for (const webcam::Face& face : src.analysis->faces_by_time()) {
      const double u = face.time / speed + src.start;
      if (!std::isfinite(u) || !(u + 1e-9 >= src.from) || !(u < until)) continue;
      double t = 0;
      if (u >= kPseudoBase) {
        t = u - kPseudoBase;
        if (!spans::index_at(direct_spans, t)) continue;
      } else {
        auto ms = layout.try_source_to_output_ms(u * 1000);
        if (!ms) continue;
        t = *ms / 1000;
      }
      out.push_back({t, {face.center[0], face.center[1]}, {face.size[0], face.size[1]}, face.confidence});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const PlacedFace& a, const PlacedFace& b) { return timeline::total_less(a.t, b.t); });
  return out;
}

webcam::AnalysisThread start(std::span<const std::pair<CameraSource, std::shared_ptr<webcam::CameraAnalysis>>> pairs,
                             std::function<void()> wake) {
  std::vector<webcam::AnalysisEntry> entries;
  for (const auto& [source, analysis] : pairs) {
    if (analysis) entries.push_back({source.start, analysis});
  }
  return webcam::AnalysisThread::start(std::move(entries), {}, {}, std::move(wake));
}

void set_focus(webcam::AnalysisThread& job, double source_s) {
  job.set_position(std::isfinite(source_s) ? source_s : 0.0);
}

}  // namespace camera_analysis
}  // namespace palvoro
