#pragma once
// The pictures of a segmented camera recording ("init.mp4" and numbered
// media segments) from a given time on, through the recorded-frame source
// the player and the export read the screen with: 8-bit 4:2:0 pictures
// stamped with their time from the recording's first frame.

#include <filesystem>
#include <optional>

#include "base/src/error.h"
#include "compositor/src/frames/recording_feed.h"
#include "media/src/picture.h"

namespace palvoro::webcam {

// Camera pictures are the media layer's pictures.
using CameraFrame = Picture;

class RecordingDecoder {
 public:
  // Opens the recording in `folder` at time `t` (seconds): the first frame
  // given is the one shown at t.
  static Result<RecordingDecoder> open_folder(const std::filesystem::path& folder, double t);

  // The next frame, or none at the end of the recording.
  Result<std::optional<CameraFrame>> next_frame();

 private:
  RecordingDecoder(feed::RecordingDecoder decoder, double origin) : decoder_(std::move(decoder)), origin_(origin) {}

  feed::RecordingDecoder decoder_;
  double origin_ = 0;  // the first frame's time on the recording's own clock, s
};

}  // namespace palvoro::webcam
