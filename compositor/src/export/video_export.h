#pragma once
// A project's scene into finished movie files: the one entry for a video or
// GIF export from the export settings, the video export driver (its own
// device and compositor, the scene's pictures, the soundtrack, the recorded
// pictures frame by frame, every frame drawn once and pushed to each
// writer), and the plain "render this scene into a movie" operations.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {

struct VideoExportOptions {
  std::optional<std::pair<double, double>> range;  // output seconds
  std::optional<std::uint64_t> bitrate;            // export_scene_video only
  std::optional<float> quality;                    // constant quality 0..1; export_scene_video only
  bool audio = true;
  bool variable_frame_rate = false;
  VideoCodec codec = VideoCodec::H264;  // export_scene_video only
  // Frames drawn at once, each by a worker with its own device; 0: the
  // export's default (`default_draw_workers()`).
  unsigned draw_workers = 0;
};

// The parameter blocks of the scene's frame at an output time, after the
// recorded pictures for that time are in the compositor.
using FrameBuilder =
    std::function<Result<compositor::FrameBlocks>(compositor::Compositor&, const Scene&, double t)>;
// The compositor's own frame of a scene.
Result<compositor::FrameBlocks> scene_frame(compositor::Compositor& compositor, const Scene& scene, double t);

// The GIF quality number of an export quality: 100, 75, 55 or 35.
std::uint8_t gif_quality(Quality q);

// Settings normalised, the picture fitted, then the GIF or the movie.
ExportOutcome run_export(const Scene& scene, const std::filesystem::path& path, const ExportSettings& settings,
                         const Progress& progress, const CancelFlag& cancel);

// The video export driver: the scene at its own output size and frame rate
// into every planned output.
ExportOutcome export_video(const Scene& scene, std::span<const VideoOutput> outputs,
                           const VideoExportOptions& options, const Progress& progress, const CancelFlag& cancel,
                           const FrameBuilder& build = scene_frame);

// The scene at its own size and frame rate, at a bit rate of 0.12 bit per
// pixel (4 to 80 Mb/s) unless the options name one.
ExportOutcome export_scene_video(const Scene& scene, const std::filesystem::path& path,
                                 const VideoExportOptions& options, const Progress& progress,
                                 const CancelFlag& cancel);

}  // namespace palvoro::exporting
