#pragma once
// Single pictures of a scene drawn as an export draws them (a sped-up moment
// as the mean of the recorded pictures it passes): a still written to a PNG
// file (poster frames, thumbnails, frame captures) or a set of pictures at
// several times returned in memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {

// The size of a still whose shorter side is `short_side` (below 3: 2) for a
// scene of width × height: the aspect kept, the longer side within 3840 and
// the shorter within 2160, never enlarged beyond that, both sides even and
// at least 2.
OutputSize still_size(std::uint32_t short_side, std::uint32_t width, std::uint32_t height);

// RGBA rows, top first, without padding.
struct Picture {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An RGBA picture as PNG bytes.
Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height);

using StillOutcome = std::variant<std::vector<std::string>, ExportCancelled, Error>;

// One frame at the scene's own size written as a PNG file; the render's
// warnings. "no video frame at that time" when the recording gives no
// picture.
StillOutcome render_to_file(const Scene& scene, double t, const std::filesystem::path& path,
                            const CancelFlag& cancel, const FrameBuilder& build = scene_frame);
// A still of the given shorter side (at 60 frames a second, for the motion).
ExportOutcome render_still(const Scene& scene, double t, std::uint32_t short_side, const std::filesystem::path& path,
                           const CancelFlag& cancel, const FrameBuilder& build = scene_frame);
// A frame at the scene's own size, for previews and thumbnails.
Status render_frame_image(const Scene& scene, double t, const std::filesystem::path& path,
                          const FrameBuilder& build = scene_frame);

using FramesOutcome = std::variant<std::vector<Picture>, ExportCancelled, Error>;
// Pictures at the times (clamped to the scene), rendered in ascending time
// and returned in the order asked.
FramesOutcome render_frames(const Scene& scene, std::span<const double> times, std::uint32_t short_side,
                            const CancelFlag& cancel, const FrameBuilder& build = scene_frame);

// One device, compositor and recorded sources for pictures of one scene at
// its own size, taken one after another (ascending times decode forward).
class PictureRun {
 public:
  PictureRun(PictureRun&&) noexcept;
  PictureRun& operator=(PictureRun&&) noexcept;
  ~PictureRun();

  // The scene must outlive the run.
  static Result<PictureRun> start(const Scene& scene, const FrameBuilder& build = scene_frame);
  // What preparing the compositor warned about (unreadable pictures).
  const std::vector<std::string>& warnings() const;
  // Whether a sped-up moment draws the mean of the pictures it passes (as
  // stills and movies do, the start) or the one picture at its time (as a
  // GIF does).
  void set_blend(bool on);
  // The frame at t as RGBA; none while the recording has given no picture
  // yet.
  Result<std::optional<Picture>> take(double t);
  // The frame at t as an export draws it, whatever the recording has given.
  Result<Picture> draw(double t);

 private:
  PictureRun() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Removes the file when it exists; failures are ignored.
void remove_partial(const std::filesystem::path& path);

}  // namespace palvoro::exporting
