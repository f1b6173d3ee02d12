// Starting a take: from "Record next part" (the take recorder reading the
// recording, building the configuration and starting the helper program)
// to the helper's "recordingPrepared", against the recorder library
// starting the same configuration in this process, to its first event.
// Both append one take to the same recording folder each iteration; the
// takes are finished outside the timed part. Needs a display and the sound
// server (run it under scripts/test's services).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/testing/testing.h"
#include "editor/src/takes/take_recorder.h"
#include "recorder/src/recorder.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Folder {
  test::TempDir dir{"take-start-bench"};
  fs::path rec = dir.path() / "rec";
  bool ready = false;
  Folder() {
    if (!std::getenv("DISPLAY")) return;
    RecorderConfig c = RecorderConfig::defaults();
    c.output_dir = rec;
    c.fps = 30;
    c.capture_microphone = false;
    auto handle = recorder::start(c, true, false);
    if (!handle) return;
    ready = static_cast<bool>(std::move(*handle).finish());
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

RecorderConfig append_config() {
  const auto metadata = Metadata::read(folder().rec);
  if (!metadata) return RecorderConfig{};
  return take_recorder::build_config(folder().rec, *metadata, CaptureChoices::read(folder().rec), {}, std::nullopt,
                                     false, false);
}

void BM_TakeStartThroughTheHelper(benchmark::State& state) {
  if (!folder().ready) return state.SkipWithError("no display or recording");
  ::setenv("PALVORO_RECORDER", PALVORO_RECORDER_PROGRAM, 1);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto take = take_recorder::start({}, folder().rec, {}, std::nullopt, false, false);
    if (!take) return state.SkipWithError(take.error().to_string().c_str());
    while (take->stage() == take_recorder::TakeStage::Preparing &&
           take_recorder::poll(*take).kind != take_recorder::TakePoll::Kind::Finished)
      std::this_thread::yield();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    take_recorder::send_stop(*take);
    while (take_recorder::poll(*take).kind != take_recorder::TakePoll::Kind::Finished) std::this_thread::yield();
  }
}
BENCHMARK(BM_TakeStartThroughTheHelper)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TakeStartInProcess(benchmark::State& state) {
  if (!folder().ready) return state.SkipWithError("no display or recording");
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto handle = recorder::start(append_config(), false, false);
    if (!handle) return state.SkipWithError(handle.error().to_string().c_str());
    (void)handle->next_message();  // the first event, "recordingPrepared"
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    (void)std::move(*handle).finish();
  }
}
BENCHMARK(BM_TakeStartInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace palvoro
