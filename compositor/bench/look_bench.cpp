// Grading the look grid's thumbnails: the camera still at 160 × 90 through
// the nine built-in looks and 20 library looks of 33³ entries, all at once
// as a first drawing of the grid meets them, and one at a time as the grid
// makes them within a frame. The anchor is the same pass over the pixels
// without a look (reading and writing every byte), and the goal is that no
// frame of the editor spends over 20 ms: the grid grades at most what fits
// its share of a frame and finishes on the next ones.

#include <benchmark/benchmark.h>

#include "compositor/src/camera/look_pictures.h"
#include "compositor/src/looks/look_still.h"
#include "compositor/src/looks/looks.h"
#include "compositor/src/looks/lut.h"

namespace palvoro {
namespace {

std::vector<std::shared_ptr<const Lut>> looks() {
  std::vector<std::shared_ptr<const Lut>> out;
  for (const auto& b : lut::builtin_looks()) out.push_back(lut::builtin_look(b.id));
  // Library looks as a grading app writes them: 33³ tables read from text.
  for (int i = 0; i < 20; ++i) {
    Lut t = *lut::builtin_look(lut::builtin_looks()[std::size_t(i) % 9].id);
    auto parsed = lut::parse_cube(t.to_cube());
    if (parsed) out.push_back(std::make_shared<const Lut>(std::move(*parsed)));
  }
  return out;
}

void BM_LookGridAllThumbnails(benchmark::State& state) {
  const auto still = look_pictures::standin_portrait(160, 90);
  const auto tables = looks();
  for (auto _ : state)
    for (const auto& t : tables) benchmark::DoNotOptimize(look_pictures::graded_image(still, t.get(), 1, 0));
  state.counters["looks"] = double(tables.size());
}
BENCHMARK(BM_LookGridAllThumbnails)->Unit(benchmark::kMillisecond);

void BM_LookGridOneThumbnail(benchmark::State& state) {
  const auto still = look_pictures::standin_portrait(160, 90);
  const auto table = lut::builtin_look("cinema");
  for (auto _ : state) benchmark::DoNotOptimize(look_pictures::graded_image(still, table.get(), 1, 0));
}
BENCHMARK(BM_LookGridOneThumbnail)->Unit(benchmark::kMicrosecond);

void BM_LookGridUngradedPass(benchmark::State& state) {
  const auto still = look_pictures::standin_portrait(160, 90);
  for (auto _ : state) benchmark::DoNotOptimize(look_pictures::graded_image(still, nullptr, 1, 0));
}
BENCHMARK(BM_LookGridUngradedPass)->Unit(benchmark::kMicrosecond);

// The camera looks' eight pictures, made in one frame when the still or the
// light changes: each the whole look (light, touch-up, colours and its grade).
void BM_CameraLooksAllPictures(benchmark::State& state) {
  const auto still = look_pictures::standin_portrait(160, 90);
  std::vector<std::pair<CameraStyle, std::shared_ptr<const Lut>>> looks;
  for (auto l : camera_looks::all_looks()) {
    CameraStyle style;
    camera_looks::apply_look(l, style);
    const char* grade = l == camera_looks::CameraLook::Warm   ? "warm"
                        : l == camera_looks::CameraLook::Film ? "cinema"
                        : l == camera_looks::CameraLook::Mono ? "mono"
                                                              : nullptr;
    looks.emplace_back(style, grade ? lut::builtin_look(grade) : nullptr);
  }
  for (auto _ : state)
    for (const auto& [style, table] : looks)
      benchmark::DoNotOptimize(camera_fx::look_still(still, style, std::nullopt, table.get()));
}
BENCHMARK(BM_CameraLooksAllPictures)->Unit(benchmark::kMillisecond);

// The studio's large preview, made again when the divider moves a thousandth.
void BM_LookStudioPreview(benchmark::State& state) {
  const auto still = look_pictures::standin_portrait(640, 360);
  const auto table = lut::builtin_look("cinema");
  for (auto _ : state) benchmark::DoNotOptimize(look_pictures::graded_image(still, table.get(), 0.8f, 0.5f));
}
BENCHMARK(BM_LookStudioPreview)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
