#pragma once
// Webcams: the device list, opening one camera in the native mode that suits
// a wanted maximum picture height, and reading its frames as tightly packed
// NV12 of even size stamped with the media clock. Errors that people can fix
// themselves (the camera blocked by the privacy settings, or held by another
// application) carry a hint. Only the camera hub opens cameras; it owns each
// open `Camera` on its own thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "media/src/runtime.h"

namespace palvoro::platform::camera {
class CameraSource;
}

namespace palvoro {

// One native mode of a camera's first video stream.
struct CameraMode {
  double frame_rate = 0;        // numerator / denominator
  uint32_t native_index = 0;    // the index of the native type
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t format = 3;           // 0 NV12, 1 YUY2, 2 MJPG, 3 anything else
  bool operator==(const CameraMode&) const = default;
};

// One picture: the Y plane of width × height bytes, then the interleaved UV
// plane of width × height / 2 bytes; width and height are even.
struct CameraFrame {
  std::vector<uint8_t> bytes;
  int64_t time = 0;  // media clock, 100 ns
  uint32_t width = 0;
  uint32_t height = 0;
};

// What one read gave: a frame, the end of the stream, or nothing within the
// time limit (the camera is quiet; the owner decides how long to wait).
struct CameraRead {
  enum class Outcome { Frame, Ended, TimedOut };
  Outcome outcome = Outcome::Ended;
  CameraFrame frame;
};

struct PreviewPicture {
  std::vector<uint8_t> rgba;  // R, G, B, A per pixel, rows packed
  uint32_t width = 0;
  uint32_t height = 0;
};

class Camera {
 public:
  Camera(Camera&&) noexcept;
  Camera& operator=(Camera&&) noexcept;
  // Shuts the media source down.
  ~Camera();

  // Opens the camera whose symbolic link is `id` in the mode that
  // `camera::choose_mode` picks for `max_height`.
  static Result<Camera> open(const std::string& id, uint32_t max_height);

  // The next frame. Waits at most `limit` in all: a camera that stops
  // delivering without saying so gives TimedOut instead of blocking its
  // thread for ever.
  Result<CameraRead> read_frame(std::chrono::milliseconds limit);

  const std::string& name() const { return name_; }
  const std::vector<CameraMode>& modes() const { return modes_; }
  const CameraMode& mode() const { return chosen_; }
  double frame_rate() const { return frame_rate_; }
  uint32_t width() const { return even_width_; }
  uint32_t height() const { return even_height_; }

 private:
  Camera() = default;

  std::string name_;
  std::vector<CameraMode> modes_;
  std::unique_ptr<platform::camera::CameraSource> source_;
  double frame_rate_ = 0;
  uint32_t current_width_ = 0;
  uint32_t current_height_ = 0;
  CameraMode chosen_;
  uint32_t even_width_ = 0;
  uint32_t even_height_ = 0;
};

namespace camera {

// The video capture devices in enumeration order; devices whose link cannot
// be read are left out.
Result<std::vector<media_runtime::VideoSourceEntry>> list_devices();

// The mode to run for a maximum height: the tallest mode within it (else the
// lowest), preferring 23.5 to 31 frames per second, then faster, then NV12
// over YUY2 over MJPG, then the wider. Nothing without modes.
std::optional<CameraMode> choose_mode(std::span<const CameraMode> modes, uint32_t max_height);

// A small RGBA picture of an NV12 frame, point-sampled so that its longer side
// is about `largest_side`; the empty picture when the frame is too small (or
// its bytes are short).
PreviewPicture preview_picture(std::span<const uint8_t> nv12, uint32_t width, uint32_t height,
                               uint32_t largest_side);

// The hint added to a failure that people can fix themselves, or "".
std::string camera_hint(uint32_t code);

}  // namespace camera
}  // namespace palvoro
