#include "compositor/src/camera/recording_decoder.h"

#include <algorithm>
#include <memory>

#include "compositor/src/frames/recording_index.h"

namespace palvoro::webcam {

Result<RecordingDecoder> RecordingDecoder::open_folder(const std::filesystem::path& folder, double t) {
  PV_TRY_ASSIGN(mp4::SharedIndex shared,
                with_context(mp4::shared_index(std::filesystem::absolute(folder)), "decoding " + folder.string()));
  // Samples are in presentation order (an index holds at least one): the
  // first is the first frame.
  const double origin =
      static_cast<double>(shared->samples.front().presentation_time) / std::max<std::uint32_t>(shared->timescale, 1);
  PV_TRY_ASSIGN(feed::RecordingDecoder decoder,
                feed::RecordingDecoder::open(std::move(shared), t + origin, feed::VideoOutputMode::Nv12));
  return RecordingDecoder(std::move(decoder), origin);
}

Result<std::optional<CameraFrame>> RecordingDecoder::next_frame() {
  PV_TRY_ASSIGN(std::optional<CameraFrame> frame, decoder_.next_frame());
  if (frame) frame->time -= origin_;
  return frame;
}

}  // namespace palvoro::webcam
