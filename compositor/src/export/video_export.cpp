/*
 * Turns a scene into movie files or a GIF. The settings-driven entry resizes a copy of the scene
 * and picks the format; the plain one derives codecs and rates from its options; both reach the
 * same driver for movies. That driver starts drawing workers, prepares the sound, then lets the
 * frame loop pull finished frames through callbacks and pass them to the writers. Each stage can
 * end the export early with an error or a cancellation.
 */
#include "compositor/src/export/video_export.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "base/src/log.h"
#include "compositor/src/export/draw_workers.h"
#include "compositor/src/export/export_driver.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/soundtrack/export_soundtrack.h"
#include "compositor/src/export/gif_export.h"

namespace palvoro::exporting {

std::uint8_t gif_quality(Quality q) {
  switch (q) {
    case Quality::Studio: return 100;
    case Quality::Social: return 75;
    case Quality::Web: return 55;
    case Quality::WebLow: return 35;
  }
  // Reached only by a value outside the enumerators, which then gets the Social number.
  return 75;
}

Result<compositor::FrameBlocks> scene_frame(compositor::Compositor& compositor, const Scene& scene, double t) {
  // A supersampled style draws twice the size and scales down on readback.
  // The held picture of a join in progress comes from the held frame that
  // the source frames uploaded.
  const bool ss = scene.style.output.supersample;
  // The held picture comes first because prepare_frame takes its parameters, and both calls must
  // get the same supersample flag to work at one size.
  PV_TRY_ASSIGN(compositor::HeldParams held, compositor.prepare_held_picture(scene, t, ss));
  return compositor.prepare_frame(scene, t, held, ss);
}

ExportOutcome run_export(const Scene& scene, const std::filesystem::path& path, const ExportSettings& given,
                         const Progress& progress, const CancelFlag& cancel) {
  // Normalised before anything is derived, so the size, frame rate and outputs all follow the same
  // corrected values.
  const ExportSettings settings = given.normalized();
  const OutputSize size = output_size(settings.height, scene.style.width, scene.style.height);
  Scene copy = scene;
  copy.style.width = size.width;
  copy.style.height = size.height;
  copy.style.fps = settings.fps;
  if (settings.format == ExportFormat::Gif) {
    GifRequest request;
    request.range = settings.range;
    request.fps = static_cast<double>(settings.fps);
    // Looping is expressed by leaving the count out; without it the count is 0.
    request.repeat = settings.gif_loop ? std::nullopt : std::optional<std::uint16_t>(0);
    request.width = size.width;
    request.optimize = settings.gif_optimize;
    request.quality = gif_quality(settings.quality);
    request.lossy = settings.gif_lossy;
    return export_gif(copy, path, request, progress, cancel);
  }
  const std::vector<VideoOutput> outputs = plan_video_outputs(path, settings, size);
  // Codec, bitrate and quality stay at their defaults, since the driver takes those from the
  // planned outputs and not from here.
  VideoExportOptions options;
  options.range = settings.range;
  options.audio = settings.audio;
  options.variable_frame_rate = settings.variable_frame_rate;
  return export_video(copy, outputs, options, progress, cancel);
}

ExportOutcome export_video(const Scene& given, std::span<const VideoOutput> outputs,
                           const VideoExportOptions& options, const Progress& progress, const CancelFlag& cancel,
                           const FrameBuilder& build) {
  const HeapBackAfterRender give_back;
  if (outputs.empty()) return Error("nothing to export to");
  if (!build) return Error("no frame builder for the export");
  if (cancel.is_cancelled()) return ExportCancelled{};
  // A private copy, declared before the workers so that it outlives them.
  const Scene scene = given;
  // A rate of 0 becomes 1, because the sound's range below divides by it.
  const std::uint32_t fps = std::max<std::uint32_t>(scene.style.fps, 1);
  const std::uint32_t width = scene.style.width, height = scene.style.height;
  auto frames = frame_range(scene.duration_s, fps, options.range);
  if (!frames) return std::move(frames.error());

  // Every worker sets its compositor up (fonts, slide pictures and keycaps
  // warm up meanwhile) before the sound is prepared, so that a picture the
  // export cannot use fails it first.
  DrawJob draw;
  draw.width = width;
  draw.height = height;
  draw.fps = fps;
  draw.first = frames->first;
  draw.count = frames->count();
  draw.workers = options.draw_workers > 0 ? options.draw_workers : default_draw_workers();
  draw.cancel = cancel;
  DrawWorkers workers(scene, draw, build);
  auto warnings = workers.ready();
  if (!warnings) return std::move(warnings.error());

  std::optional<ExportAudio> audio;
  if (options.audio) {
    // The sound is cut at frame boundaries rather than at the requested seconds, so it lines up
    // with the pictures: at 30 fps, first 60 and end 150 give 2.0 to 5.0 s.
    auto prepared = prepare_audio(scene, std::pair(double(frames->first) / fps, double(frames->end) / fps));
    if (!prepared) return std::move(prepared.error());
    audio = std::move(*prepared);
  }
  if (cancel.is_cancelled()) return ExportCancelled{};
  if (audio && audio->loudness) log::line("compositor", palvoro::audio::loudness_line(*audio->loudness));

  // The workers decode, draw and read back; this thread hands their frames
  // to the writers in order, and each writer encodes on its own.
  FrameStages stages;
  // The time argument is ignored: the workers already know the first frame, count and rate from
  // the job, and next() yields the following frame. Each call therefore uses up one frame.
  stages.submit = [&](double) -> Result<std::optional<std::vector<std::uint8_t>>> {
    PV_TRY_ASSIGN(std::vector<std::uint8_t> bytes, workers.next());
    return std::optional(std::move(bytes));
  };
  // Hands a used buffer back to the workers. Both callbacks hold the workers by reference and are
  // valid only while those exist.
  stages.recycle = [&](std::vector<std::uint8_t> bytes) { workers.recycle(std::move(bytes)); };

  FrameJob job;
  job.width = width;
  job.height = height;
  job.fps = fps;
  job.frames = *frames;
  job.variable_frame_rate = options.variable_frame_rate;
  job.audio_bitrate = scene.style.audio.bitrate;
  ExportOutcome outcome = export_frames(outputs, job, std::move(audio), stages, progress, cancel);
  // Runs whatever the outcome, and before the workers' times are read.
  workers.stop();
  if (auto* summary = std::get_if<ExportSummary>(&outcome)) {
    // The frame loop saw only the wait for the workers' frames; the stages
    // are the workers' own times per frame.
    const ExportStageTimes drawn = workers.stages();
    summary->stages.decode_ms = drawn.decode_ms;
    summary->stages.describe_ms = drawn.describe_ms;
    summary->stages.draw_ms = drawn.draw_ms;
    summary->stages.readback_ms = drawn.readback_ms;
    summary->stages.workers = draw.workers;
    // The picture warnings come first.
    summary->notes.insert(summary->notes.begin(), warnings->begin(), warnings->end());
  }
  return outcome;
}

ExportOutcome export_scene_video(const Scene& scene, const std::filesystem::path& path,
                                 const VideoExportOptions& options, const Progress& progress,
                                 const CancelFlag& cancel) {
  const double f = scene.style.fps == 0 ? 1.0 : scene.style.fps;
  // Computed in double, so large sizes cannot overflow 32 bits. 1920 × 1080 at 60 fps gives
  // 14,929,920 b/s; 640 × 360 at 30 fps gives 829,440 and is raised to 4,000,000.
  const auto base = static_cast<std::uint64_t>(
      std::clamp(f * scene.style.width * scene.style.height * 0.12, 4'000'000.0, 80'000'000.0));
  std::vector<VideoOutput> outputs;
  for (const auto& [codec, file] : plan_outputs(path, options.codec)) {
    VideoOutput o;
    o.path = file;
    o.codec = codec;
    const bool hevc = codec == palvoro::VideoCodec::Hevc;
    // A given quality wins over a given bitrate. The output still carries a bitrate, taken from
    // the base and, for HEVC, reduced to 65 %: 14,929,920 becomes 9,704,448.
    if (options.quality) {
      o.rate = RateControl::constant_quality(*options.quality);
      o.bitrate = hevc ? static_cast<std::uint64_t>(double(base) * 0.65) : base;
    } else {
      std::uint64_t b = options.bitrate.value_or(base);
      // Only an export to both codecs lowers the HEVC rate: a named 10 Mb/s then gives 10 for
      // H.264 and 6.5 for HEVC. HEVC alone keeps the full figure.
      if (hevc && options.codec == VideoCodec::Both) b = static_cast<std::uint64_t>(double(b) * 0.65);
      o.rate = RateControl::mean_bitrate(b);
      o.bitrate = b;
    }
    outputs.push_back(std::move(o));
  }
  return export_video(scene, outputs, options, progress, cancel);
}

}  // namespace palvoro::exporting
