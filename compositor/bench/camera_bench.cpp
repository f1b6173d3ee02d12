// Analysing one 30-second block of a 1280 × 720, 30 fps camera recording:
// decoding, faces about ten times a second and the light of each analysed
// frame, written to the cache. The anchor is decoding the same block alone,
// the part no analysis can avoid. The goal is ten times faster than
// realtime: the block in at most 3 s.
//
// With PALVORO_MATTE_NETWORK naming a network of the default's architecture
// (scripts/person_matte_default_arch_model writes one), the same block with
// its person mattes, beside the faces alone: the goal is the mattes of a
// block within the block's own length, 30 s.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/camera/portrait.h"
#include "compositor/src/camera/recording_decoder.h"
#include "compositor/bench/portrait_camera.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 1280, kHeight = 720, kFps = 30;
constexpr double kSeconds = 30;

// The drawn portrait, swaying a little so that every frame differs.
const fs::path& recording() {
  static const fs::path folder = [] {
    const fs::path dir = fs::temp_directory_path() / ("palvoro-camera-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    if (!bench::write_portrait_camera(dir / "camera", kWidth, kHeight, kFps, static_cast<std::uint32_t>(kSeconds * kFps))) {
      std::abort();
    }
    std::atexit([] { fs::remove_all(recording().parent_path()); });
    return dir / "camera";
  }();
  return folder;
}

void BM_DecodeBlock(benchmark::State& state) {
  const fs::path& camera = recording();
  for (auto _ : state) {
    auto d = webcam::RecordingDecoder::open_folder(camera, 0);
    if (!d) {
      state.SkipWithError(d.error().to_string().c_str());
      return;
    }
    int frames = 0;
    for (;;) {
      auto f = d->next_frame();
      if (!f || !*f) break;
      ++frames;
    }
    state.counters["frames"] = frames;
  }
}
BENCHMARK(BM_DecodeBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnalyseBlock(benchmark::State& state) {
  const fs::path& camera = recording();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(camera / "analysis-v2");
    auto a = webcam::CameraAnalysis::open(camera, kSeconds);
    state.ResumeTiming();
    // Faces and light only: no matte network.
    auto r = webcam::detect_faces(*a, 0, [] { return platform::faces::create_face_detector(); }, {});
    if (!r) {
      state.SkipWithError(r.error().to_string().c_str());
      return;
    }
    state.counters["faces"] = static_cast<double>(a->faces_by_time().size());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyseBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnalyseBlockWithMattes(benchmark::State& state) {
  const char* network = std::getenv("PALVORO_MATTE_NETWORK");
  if (!network) {
    state.SkipWithError("PALVORO_MATTE_NETWORK names no network");
    return;
  }
  const fs::path& camera = recording();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(camera / "analysis-v2");
    auto a = webcam::CameraAnalysis::open(camera, kSeconds);
    state.ResumeTiming();
    auto r = webcam::detect_faces(*a, 0, [] { return platform::faces::create_face_detector(); },
                                  webcam::file_matter(network, webcam::default_matte_model().shape));
    if (!r) {
      state.SkipWithError(r.error().to_string().c_str());
      return;
    }
    auto block = a->block_at(0);
    state.counters["mattes"] = block ? static_cast<double>(block->mattes.size()) : 0;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyseBlockWithMattes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same without face detection (a detector that finds nothing at once):
// decoding, sampling, light and the cache files.
class NoFaces : public platform::faces::FaceDetector {
 public:
  Result<std::vector<platform::faces::FaceBox>> detect(std::span<const std::uint8_t>, std::uint32_t,
                                                       std::uint32_t) override {
    return std::vector<platform::faces::FaceBox>{};
  }
};

void BM_AnalyseBlockWithoutDetector(benchmark::State& state) {
  const fs::path& camera = recording();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(camera / "analysis-v2");
    auto a = webcam::CameraAnalysis::open(camera, kSeconds);
    state.ResumeTiming();
    auto r = webcam::detect_faces(*a, 0, [] {
      return Result<std::unique_ptr<platform::faces::FaceDetector>>(std::make_unique<NoFaces>());
    });
    if (!r) {
      state.SkipWithError(r.error().to_string().c_str());
      return;
    }
  }
}
BENCHMARK(BM_AnalyseBlockWithoutDetector)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// One detector call on the 640 × 360 grey picture of a 720p frame.
void BM_DetectFaces(benchmark::State& state) {
  auto detector = platform::faces::create_face_detector();
  if (!detector) {
    state.SkipWithError(detector.error().to_string().c_str());
    return;
  }
  const auto p = portrait::render(640, 360);
  std::vector<std::uint8_t> grey(640 * 360);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    grey[i] = static_cast<std::uint8_t>((299 * p.picture[i * 4] + 587 * p.picture[i * 4 + 1] + 114 * p.picture[i * 4 + 2]) / 1000);
  }
  for (auto _ : state) benchmark::DoNotOptimize((*detector)->detect(grey, 640, 360));
}
BENCHMARK(BM_DetectFaces)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro
