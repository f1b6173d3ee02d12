// Reading a recording for an export: 20 s of 1080p30 moving test pattern
// written by the recording's segment writer, indexed, then handed out frame
// by frame through the recording feed at 30 output frames per second.
// Anchor in the same run: the recording decoder alone (the same samples
// decoded in order, no feed). Counters: fps and x_realtime.
//
// Writing an export: 10 s of 1080p30 rendered frames (a moving bar, made
// ahead) and their soundtrack through the export's frame loop into an H.264
// MP4. Anchor in the same run: the movie writer fed the same frames directly.
//
// A whole export: the first 10 s of the recording as a project (default
// style at 1920 x 1080, 30 frames a second) through export_scene_video:
// decoding, drawing on the GPU, readback and encoding. For comparison in the
// same run, the ffmpeg command line decoding the same segments, cropping and
// scaling (a zoom), padding onto a background, overlaying a pointer picture
// and encoding with libx264 (veryfast) at the same bit rate.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/export/export_driver.h"
#include "compositor/src/export/video_export.h"
#include "recording-format/src/metadata.h"
#include "compositor/src/export/recording_feed.h"
#include "compositor/src/export/recording_index.h"
#include "winmedia/src/segment_writer.h"

namespace palvoro {
namespace {

constexpr std::uint32_t kW = 1920, kH = 1080, kFps = 30, kSeconds = 20, kFrames = kFps * kSeconds;

// The recording, written once for the whole run, as the session folder of
// a recording folder.
const std::filesystem::path& recording() {
  static test::TempDir dir("export-bench");
  static const std::filesystem::path session = dir.path() / "session-0";
  static const bool written = [] {
    SegmentWriterSettings s;
    s.folder = session;
    s.width = kW;
    s.height = kH;
    s.frame_rate = kFps;
    s.drop_when_behind = false;
    auto w = SegmentWriter::start(s, 0);
    if (!w) return false;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      std::vector<std::uint8_t> nv12(std::size_t{kW} * kH * 3 / 2, 128);
      for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) nv12[std::size_t{y} * kW + x] = static_cast<std::uint8_t>((x + y + 8 * i) / 4);
      }
      if (!w->push_frame(Nv12Frame{std::move(nv12)}, std::int64_t{i} * 10'000'000 / kFps)) return false;
    }
    return static_cast<bool>(w->finish(std::int64_t{kFrames} * 10'000'000 / kFps));
  }();
  (void)written;
  return session;
}

void BM_IndexRecording(benchmark::State& state) {
  const auto& folder = recording();
  for (auto _ : state) {
    auto index = mp4::index_recording(folder);
    if (!index) {
      state.SkipWithError(index.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(index->samples.data());
  }
}
BENCHMARK(BM_IndexRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecoderAlone(benchmark::State& state) {
  const auto& folder = recording();
  auto index = mp4::index_recording(folder);
  if (!index) {
    state.SkipWithError(index.error().to_string().c_str());
    return;
  }
  const auto shared = std::make_shared<const mp4::RecordingIndex>(std::move(*index));
  for (auto _ : state) {
    auto d = feed::RecordingDecoder::open(shared, 0, feed::VideoOutputMode::Nv12);
    if (!d) {
      state.SkipWithError(d.error().to_string().c_str());
      return;
    }
    for (;;) {
      auto f = d->next_frame();
      if (!f || !f->has_value()) break;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecoderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FeedFrames(benchmark::State& state) {
  const auto& folder = recording();
  for (auto _ : state) {
    feed::RecordingFeed f({feed::FeedSource{std::nullopt, folder, 0, 1}}, feed::VideoOutputMode::Nv12);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      auto r = f.frame_at(double(i) / kFps);
      if (!r) {
        state.SkipWithError(r.error().to_string().c_str());
        return;
      }
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr std::uint32_t kExportSeconds = 10, kExportFrames = kFps * kExportSeconds, kPictures = 30;

// One second of pictures, handed out again for every second.
const std::vector<std::vector<std::uint8_t>>& pictures() {
  static const auto p = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::uint32_t i = 0; i < kPictures; ++i) {
      std::vector<std::uint8_t> px(std::size_t{kW} * kH * 4, 90);
      for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = i * 60; x < i * 60 + 60; ++x) px[(std::size_t{y} * kW + x) * 4 + 2] = 240;
      out.push_back(std::move(px));
    }
    return out;
  }();
  return p;
}

exporting::VideoOutput bench_output(const std::filesystem::path& p) {
  return {p, RateControl::mean_bitrate(12'000'000), 12'000'000, VideoCodec::H264};
}

void BM_MovieWriterAlone(benchmark::State& state) {
  test::TempDir dir("export-bench-writer");
  const auto& pics = pictures();
  for (auto _ : state) {
    auto w = MovieWriter::start(MovieSettings{dir.path() / "anchor.mp4", RateControl::mean_bitrate(12'000'000),
                                              MovieAudio{}, kW, kH, kFps, VideoCodec::H264});
    if (!w) {
      state.SkipWithError(w.error().to_string().c_str());
      return;
    }
    (void)w->push_audio(std::make_shared<const std::vector<float>>(std::size_t{2} * 48000 * kExportSeconds, 0.0f));
    for (std::uint32_t i = 0; i < kExportFrames; ++i) (void)w->push_frame(pics[i % kPictures]);
    if (auto s = w->finish(); !s) state.SkipWithError(s.error().to_string().c_str());
  }
  state.counters["fps"] = benchmark::Counter(double(kExportFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieWriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ExportFrames(benchmark::State& state) {
  test::TempDir dir("export-bench-frames");
  const auto& pics = pictures();
  exporting::FrameJob job;
  job.width = kW;
  job.height = kH;
  job.fps = kFps;
  job.frames = {0, kExportFrames};
  const exporting::VideoOutput outs[] = {bench_output(dir.path() / "export.mp4")};
  for (auto _ : state) {
    exporting::ExportAudio sound;
    sound.samples.assign(std::size_t{2} * 48000 * kExportSeconds, 0.0f);
    auto outcome = exporting::export_frames(
        outs, job, std::move(sound),
        [&](double t) -> Result<std::vector<std::uint8_t>> {
          return pics[static_cast<std::size_t>(std::lround(t * kFps)) % kPictures];
        },
        {}, CancelFlag{});
    if (!std::holds_alternative<exporting::ExportSummary>(outcome)) {
      state.SkipWithError("export failed");
      return;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kExportFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(double(kExportSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The recording above with the metadata of its one session.
const std::filesystem::path& project_folder() {
  static const std::filesystem::path folder = recording().parent_path();
  static const bool made = [] {
    Metadata meta;
    Session s;
    s.index = 0;
    s.dir = "session-0";
    s.start_process_ms = 1000;
    s.end_process_ms = 1000 + kSeconds * 1000.0;
    s.start_unix_ms = 1.7e12;
    s.end_unix_ms = 1.7e12 + kSeconds * 1000.0;
    s.display.bounds = Rect{0, 0, double(kW), double(kH)};
    s.display.pixel_width = kW;
    s.display.pixel_height = kH;
    s.video_width = kW;
    s.video_height = kH;
    s.finalized = true;
    meta.recorder = "recorder 0.3.3";
    meta.sessions.push_back(s);
    return static_cast<bool>(meta.write(folder));
  }();
  (void)made;
  return folder;
}

void BM_SceneExport(benchmark::State& state) {
  test::TempDir dir("export-bench-scene");
  Style style;
  style.width = kW;
  style.height = kH;
  style.fps = kFps;
  auto scene = Scene::for_recording(project_folder(), style);
  if (!scene) {
    state.SkipWithError(scene.error().to_string().c_str());
    return;
  }
  exporting::VideoExportOptions options;
  options.range = std::pair(0.0, double(kExportSeconds));
  options.bitrate = 12'000'000;
  for (auto _ : state) {
    auto outcome = exporting::export_scene_video(*scene, dir.path() / "scene.mp4", options, {}, CancelFlag{});
    if (auto* e = std::get_if<Error>(&outcome)) {
      state.SkipWithError(e->to_string().c_str());
      return;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kExportFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(double(kExportSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FfmpegComparable(benchmark::State& state) {
  test::TempDir dir("export-bench-ffmpeg");
  const std::string segments = "'" + recording().string() + "'";
  const std::string command =
      "cat " + segments + "/init.mp4 " + segments + "/seg-*.m4s | ffmpeg -v error -y -i - -f lavfi -i "
      "color=c=white:s=32x32 -t " + std::to_string(kExportSeconds) +
      " -filter_complex \"[0:v]crop=1440:810:240:135,scale=1600:900,pad=1920:1080:160:90:gray[bg];"
      "[bg][1:v]overlay=x='200+t*60':y=300:shortest=1\" -c:v libx264 -preset veryfast -b:v 12M -an '" +
      (dir.path() / "ffmpeg.mp4").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kExportFrames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegComparable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace palvoro
