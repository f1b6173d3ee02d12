#pragma once

// Pictures of recorded sessions for the playback decoder: two decoders (the
// playhead's and one for the held or coming picture) that go on from where
// they stopped when they can and otherwise restart at the key sample before
// the target, fed in chunks of six samples with a drain after each so that no
// picture stays inside the decoder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/frames/recording_feed.h"
#include "compositor/src/playback/playback_decoder.h"

namespace palvoro::playback {

// A recorded picture as the playback cache keeps it.
SharedFrame to_shared_frame(feed::RecordingFrame&& frame);

// The sample whose presentation time a decoded picture's time (seconds in its
// session) stands for.
std::size_t sample_of_picture(const RecordingIndex& index, double seconds);

class RecordingProducer : public FrameProducer {
 public:
  RecordingProducer(std::vector<SharedIndex> indexes, feed::VideoOutputMode mode)
      : indexes_(std::move(indexes)), mode_(mode) {}

  Result<std::vector<std::pair<FrameKey, SharedFrame>>> decode(const DecodeStep& step) override;
  // Closes both decoders.
  void release() override;

  // How many decoders were made and how many samples fed so far.
  std::size_t decoders_opened() const { return opened_; }
  std::size_t samples_fed() const { return fed_; }

 private:
  struct Slot {
    std::optional<feed::RecordingDecoder> decoder;
    std::size_t source = 0;
    std::size_t next = 0;  // the next sample it will be fed
  };
  Result<std::vector<std::pair<FrameKey, SharedFrame>>> run_step(const DecodeStep& step);

  std::vector<SharedIndex> indexes_;
  feed::VideoOutputMode mode_;
  Slot main_, side_;
  std::size_t opened_ = 0;
  std::size_t fed_ = 0;
};

// Reads each source's sample index (the first failure is returned) and
// starts a playback decoder over the recordings.
Result<std::unique_ptr<PlaybackDecoder>> start_recording_decoder(std::vector<VideoSource> sources,
                                                                 feed::VideoOutputMode mode, std::uint64_t budget,
                                                                 std::size_t read_ahead);

}  // namespace palvoro::playback
