#pragma once
// H.264 and HEVC samples of a recording back into pictures, through one
// synchronous decoder transform. It picks the decoder, sets it up from the
// recording's codec configuration record, turns each length-prefixed sample
// into the Annex-B form the decoder takes, matches each picture to the input
// it belongs to, hands pictures out as tightly packed NV12 or P010 (the
// transform's own buffer where it already has that layout, else one copy),
// and after a drain feeds the group of pictures again so that decoding can go
// on.
//
// A decoder belongs to one thread at a time.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "media/src/nal.h"
#include "media/src/picture.h"
#include "media/src/pixels.h"
#include "media/src/runtime.h"

namespace palvoro {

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

  // The oldest ready picture: 4:2:0 ("420v"/"420f", or "x420"/"xf20" when
  // the decoder gives ten bits) of the nominal size rounded down to even,
  // with the matrix set below and the time of the input it belongs to
  // (seconds: the 100 ns input time / 10^7).
  std::optional<Picture> take_frame();

  // The Y'CbCr matrix and range the stream's pictures are stamped with
  // (BT.709 video range unless set); the decoder itself does not read them.
  void set_matrix(YuvMatrix m) { matrix_ = m; }

  // Makes the decoder give out every picture it still holds.
  Status drain();

  // Drops every ready picture.
  void discard_frames();

  // The memory kept for feeding a group of pictures again after a drain
  // (256 MiB unless set). A group that outgrows it is not fed again: its
  // pictures after a drain come out as the decoder conceals the missing
  // references, instead of the decoder holding a damaged file's every sample.
  void set_history_limit(uint64_t bytes) { history_limit_ = bytes; }

  // The buffers of pictures let go of, kept for the next pictures; never
  // more than `most_spare_buffers()`.
  size_t spare_buffers() const;
  static size_t most_spare_buffers();

  bool ten_bit() const { return ten_bit_; }
  uint32_t frame_width() const { return frame_width_; }
  uint32_t frame_height() const { return frame_height_; }

 private:
  VideoDecoder() = default;
  struct SpareBlocks;

  Status choose_output();
  Status push_access_unit(ByteView bytes, int64_t time, bool wanted);
  Result<bool> collect_output();
  void close();

  ByteList parameter_sets_;
  unsigned length_size_ = 4;
  ByteList scratch_;
  std::deque<Picture> ready_;
  YuvMatrix matrix_;
  std::deque<PendingInput> pending_;
  std::vector<std::pair<ByteList, int64_t>> history_;
  uint64_t history_bytes_ = 0;
  uint64_t history_limit_ = 256ull << 20;
  bool history_complete_ = true;
  std::unique_ptr<platform::media::Transform> transform_;
  std::shared_ptr<SpareBlocks> spare_;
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
