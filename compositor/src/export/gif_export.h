#pragma once
// A stretch of a scene into an animated GIF: every frame drawn on the GPU as
// a video export draws it, turned into an indexed frame (directly, or only
// the changed rectangle through the optimiser), written under a temporary
// sibling name and renamed over the target when complete.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/src/cancel.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/gif_optimize.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {

struct GifRequest {
  std::optional<std::pair<double, double>> range;  // output seconds; none: the whole scene
  double fps = 15;
  std::optional<std::uint16_t> repeat;  // none: loop forever; a count of 0 plays once
  std::uint32_t width = 0;              // the wanted width; never enlarged
  bool optimize = true;
  std::uint8_t quality = 75;
  std::uint8_t lossy = 0;
};

// The delay of each of n frames at fps, in hundredths of a second, following
// the cumulative time (30 fps: 3, 4, 3, 3, 4, 3, ...), at least 1 each.
std::vector<std::uint16_t> frame_delays(std::uint64_t n, double fps);

// Quality 1..100 (0 counts as 1) to the quantiser's sampling factor 30..1.
int gif_speed(std::uint8_t quality);

// The whole picture as one frame: its exact colours (sorted) when there are
// at most 256, else a NeuQuant palette of 256 at `speed`.
GifFrame whole_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height, int speed);

// A GIF89a file of the frames: logical screen width × height, no global
// colour table, the looping extension unless `repeat` is a count of 0.
class GifWriter {
 public:
  static Result<GifWriter> create(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
                                  std::optional<std::uint16_t> repeat);
  // The same GIF kept nowhere: only its bytes are counted (`written`), for
  // weighing frames before an export.
  static Result<GifWriter> counting(std::uint16_t width, std::uint16_t height, std::optional<std::uint16_t> repeat);
  GifWriter(GifWriter&&) noexcept;
  GifWriter& operator=(GifWriter&&) noexcept;
  ~GifWriter();
  Status write(const GifFrame& frame);
  // The trailer, then the file's data forced to disk.
  Status finish();
  // The bytes written so far (a frame's all once `write` returns).
  std::uint64_t written() const;

 private:
  GifWriter() = default;
  // The header and the looping extension.
  Status start(std::uint16_t width, std::uint16_t height, std::optional<std::uint16_t> repeat);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

ExportOutcome export_gif(const Scene& scene, const std::filesystem::path& path, const GifRequest& request,
                         const Progress& progress, const CancelFlag& cancel, const FrameBuilder& build = scene_frame);

}  // namespace palvoro::exporting
