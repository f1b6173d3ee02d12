#pragma once
// The pictures of a segmented camera recording ("init.mp4" and numbered
// media segments) from a given time on, as tightly packed 8-bit 4:2:0
// frames stamped with their time from the recording's first frame.

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "winmedia/src/picture.h"

namespace palvoro::platform::media {
class SourceReader;
}

namespace palvoro::webcam {

// Camera pictures are the media layer's pictures.
using CameraFrame = Picture;

class RecordingDecoder {
 public:
  RecordingDecoder(RecordingDecoder&&) noexcept;
  RecordingDecoder& operator=(RecordingDecoder&&) noexcept;
  ~RecordingDecoder();

  // Opens the recording in `folder` at time `t` (seconds): the first frame
  // given is the one shown at t. Frames from `until` on may be left out.
  static Result<RecordingDecoder> open_folder(const std::filesystem::path& folder, double t,
                                              double until = std::numeric_limits<double>::infinity());

  // The next frame, or none at the end of the recording.
  Result<std::optional<CameraFrame>> next_frame();

 private:
  RecordingDecoder() = default;
  Result<std::optional<CameraFrame>> read_frame();
  Status refresh_format();

  std::filesystem::path folder_;
  std::unique_ptr<platform::media::SourceReader> reader_;
  double start_ = 0;
  double shift_ = 0;
  bool shift_known_ = false;
  bool started_ = false;
  std::optional<CameraFrame> held_;
  std::uint32_t coded_width_ = 0, coded_height_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  float kr_ = 0.2126f, kb_ = 0.0722f;
  bool full_range_ = false;
};

}  // namespace palvoro::webcam
