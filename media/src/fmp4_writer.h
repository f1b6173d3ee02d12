#pragma once
// Fragmented MP4 of recordings: one initialisation segment (the track, no
// samples) and media segments of one `moof` and its `mdat` each, cut at key
// samples once a fragment reaches its target length. One video track.

#include <cstdint>
#include <optional>
#include <vector>

#include "media/src/mp4_boxes.h"

namespace palvoro {

struct FragmentSample {
  ByteList bytes;  // length-prefixed NAL units
  std::uint32_t duration = 0;
  bool key = false;
};

namespace fmp4 {

ByteList write_init_segment(const Mp4VideoTrack& track);
ByteList write_media_segment(std::uint32_t sequence_number, std::uint64_t base_decode_time,
                             const std::vector<FragmentSample>& samples);

}  // namespace fmp4

// Collects encoded samples in decode order and cuts them into media segments.
// Times and durations are in the track's timescale.
class FragmentBuilder {
 public:
  // A target of 0 counts as 1.
  explicit FragmentBuilder(std::uint64_t target);

  // Adds a sample; gives the finished segment when a key sample arrives after
  // the collected samples reached the target.
  std::optional<ByteList> push(ByteList bytes, std::uint64_t decode_time, bool key);
  // Ends the stream at `end_time`: the last segment, if anything is left.
  std::optional<ByteList> finish(std::uint64_t end_time);

  std::uint32_t sequence_number() const { return sequence_; }
  std::uint64_t next_decode_time() const { return next_decode_time_; }

 private:
  struct Held {
    ByteList bytes;
    std::uint64_t time = 0;
    bool key = false;
  };
  void complete_held(std::uint64_t next_time);
  ByteList flush();

  std::vector<FragmentSample> samples_;
  std::optional<Held> held_;
  std::uint64_t target_;
  std::uint64_t next_decode_time_ = 0;
  std::uint32_t sequence_ = 0;
};

}  // namespace palvoro
