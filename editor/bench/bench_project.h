#pragma once
// A saved project over a recording of a moving test pattern, for the
// benchmarks that export or read a real project.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/video_export.h"
#include "compositor/testing/scene_recording.h"
#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::bench {

// `frames` of width × height at `fps` recorded into `dir`/rec, opened and
// saved as the project `dir`/Bench with that output size and rate; none
// when any step failed.
inline std::optional<EditorState> recording_project(const std::filesystem::path& dir, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t fps, std::uint32_t frames) {
  if (!test::write_scene_recording(dir / "rec", width, height, fps, frames)) return std::nullopt;
  auto opened = EditorState::open(dir / "rec");
  if (!opened) return std::nullopt;
  opened->style.width = width;
  opened->style.height = height;
  opened->style.fps = fps;
  if (!opened->save_to(dir / "Bench")) return std::nullopt;
  return std::move(*opened);
}

// One recorded project for a whole benchmark program, in a folder of its own
// that goes with it; each run's editor borrows it (see `Lent`).
struct SharedProject {
  test::TempDir dir;
  std::optional<EditorState> state;

  SharedProject(std::string_view prefix, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                std::uint32_t frames)
      : dir(prefix), state(recording_project(dir.path(), width, height, fps, frames)) {}
};

// The shared project moved into `editor` for a scope and given back after.
struct Lent {
  SharedProject& shared;
  Editor& editor;

  Lent(SharedProject& s, Editor& e) : shared(s), editor(e) {
    editor.project.emplace(std::move(*shared.state));
    shared.state.reset();
  }
  ~Lent() {
    shared.state.emplace(std::move(*editor.project));
    editor.project.reset();
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
};

// Counts the wake-ups a worker sends the UI thread, so that a run waits for
// the next one instead of polling.
struct Wakes {
  std::mutex mutex;
  std::condition_variable woken;
  std::uint64_t count = 0;

  std::function<void()> waker() {
    return [this] {
      std::lock_guard lock(mutex);
      ++count;
      woken.notify_all();
    };
  }
  std::uint64_t seen() {
    std::lock_guard lock(mutex);
    return count;
  }
  // Until a wake-up after `seen`, or 30 s.
  void wait_past(std::uint64_t seen) {
    std::unique_lock lock(mutex);
    woken.wait_for(lock, std::chrono::seconds(30), [&] { return count != seen; });
  }
};

// The calling thread's processor time in ms.
inline double thread_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Removes the movies written into `dir`.
inline void clear_movies(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".mp4") std::filesystem::remove(e.path(), ec);
}

// The anchor of the export benchmarks: the project's scene through
// `export_scene_video` at the planned bit rate of `settings`, without sound.
inline void export_anchor(benchmark::State& state, EditorState& project, const std::filesystem::path& dir,
                          const exporting::ExportSettings& settings, std::uint32_t frames) {
  const Scene scene = project.build_scene_at(project.style.width, project.style.height);
  exporting::VideoExportOptions options;
  options.audio = false;
  options.bitrate = exporting::planned_bitrate(project.style.width, project.style.height, settings.fps,
                                               settings.quality, palvoro::VideoCodec::H264);
  for (auto _ : state) {
    auto got = exporting::export_scene_video(scene, dir / "anchor.mp4", options, {}, CancelFlag{});
    if (std::holds_alternative<Error>(got)) state.SkipWithError("the export failed");
    state.PauseTiming();
    clear_movies(dir);
    state.ResumeTiming();
  }
  state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace palvoro::bench
