#pragma once
// H.264 and HEVC samples of a recording back into pictures, through one
// synchronous decoder transform. It picks the decoder, sets it up from the
// recording's codec configuration record, turns each length-prefixed sample
// into the Annex-B form the decoder takes, matches each picture to the input
// it belongs to, copies pictures into tightly packed NV12 or P010, and after a
// drain feeds the group of pictures again so that decoding can go on.
//
// A decoder belongs to one thread at a time.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "winmedia/src/nal.h"
#include "winmedia/src/runtime.h"

namespace palvoro {

// One picture: the luma plane (height rows of width × b bytes), then the
// interleaved chroma plane (height / 2 rows of width × b bytes); b is 1 for
// NV12 and 2 for P010 (little-endian, value in the top 10 bits).
struct DecodedFrame {
  std::vector<uint8_t> data;
  int64_t time = 0;     // 100 ns, the time of the input it belongs to
  uint32_t width = 0;   // the nominal width rounded down to even
  uint32_t height = 0;  // the nominal height rounded down to even
  bool ten_bit = false;
};

struct PendingInput {
  int64_t time = 0;
  bool wanted = false;
};

class VideoDecoder {
 public:
  VideoDecoder(VideoDecoder&&) noexcept;
  VideoDecoder& operator=(VideoDecoder&&) noexcept;
  // Flushes and ends the stream; queued pictures are dropped.
  ~VideoDecoder();

  // `config` is the avcC or hvcC payload; the nominal size is the sample
  // entry's.
  static Result<VideoDecoder> open(VideoCodec codec, ByteView config, uint32_t nominal_width,
                                   uint32_t nominal_height, bool prefer_ten_bit);

  // One sample as stored (length-prefixed NAL units), its time in 100 ns,
  // whether it is a key sample and whether its picture is wanted. Pictures
  // that come out go to the ready queue.
  Status decode(ByteView sample, int64_t time, bool key, bool wanted);

  // The oldest ready picture.
  std::optional<DecodedFrame> take_frame();

  // Makes the decoder give out every picture it still holds.
  Status drain();

  // Drops every ready picture.
  void discard_frames();

  // The memory kept for feeding a group of pictures again after a drain
  // (256 MiB unless set). A group that outgrows it is not fed again: its
  // pictures after a drain come out as the decoder conceals the missing
  // references, instead of the decoder holding a damaged file's every sample.
  void set_history_limit(uint64_t bytes) { history_limit_ = bytes; }

  bool ten_bit() const { return ten_bit_; }
  uint32_t frame_width() const { return frame_width_; }
  uint32_t frame_height() const { return frame_height_; }

 private:
  VideoDecoder() = default;

  Status choose_output();
  Status push_access_unit(ByteView bytes, int64_t time, bool wanted);
  Result<bool> collect_output();
  void close();

  ByteList parameter_sets_;
  unsigned length_size_ = 4;
  ByteList scratch_;
  std::deque<DecodedFrame> ready_;
  std::deque<PendingInput> pending_;
  std::vector<std::pair<ByteList, int64_t>> history_;
  uint64_t history_bytes_ = 0;
  uint64_t history_limit_ = 256ull << 20;
  bool history_complete_ = true;
  std::unique_ptr<platform::media::Transform> transform_;
  uint32_t frame_width_ = 0;
  uint32_t frame_height_ = 0;
  bool allocate_output_ = false;
  uint32_t output_size_ = 0;
  uint32_t output_alignment_ = 0;
  uint32_t nominal_width_ = 0;
  uint32_t nominal_height_ = 0;
  VideoCodec codec_ = VideoCodec::H264;
  bool ten_bit_ = false;
  bool prefer_ten_bit_ = false;
  bool drained_ = false;
};

}  // namespace palvoro
