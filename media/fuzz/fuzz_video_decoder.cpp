// Any configuration record and samples for the video decoder: the record is
// read, every sample is decoded and every picture copied within its bounds.
//
// Input: one byte selecting the codec and the preference for ten bits, two
// bytes of nominal width and height (in units of 8 pixels), a 16-bit record
// length and the record, then samples, each a 16-bit length, a flags byte
// (bit 0: key, bit 1: wanted) and the bytes.

#include <cstdint>
#include <cstdlib>

#include "media/src/runtime.h"
#include "media/src/video_decoder.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace palvoro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Start the media runtime first: it sets FFmpeg's log level of its own.
  (void)media_runtime::ensure_started();
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const VideoCodec codec = (data[0] & 1) ? VideoCodec::Hevc : VideoCodec::H264;
  const bool ten = (data[0] & 2) != 0;
  const uint32_t width = 8u * (1 + data[1] % 64), height = 8u * (1 + data[2] % 64);
  size_t at = 3;
  const size_t config_size = (size_t{data[at]} << 8) | data[at + 1];
  at += 2;
  if (config_size > size - at) return 0;
  auto decoder = VideoDecoder::open(codec, ByteView(data + at, config_size), width, height, ten);
  at += config_size;
  if (!decoder) return 0;
  int64_t time = 0;
  for (int n = 0; n < 64 && size - at >= 3; ++n) {
    const size_t len = (size_t{data[at]} << 8) | data[at + 1];
    const uint8_t flags = data[at + 2];
    at += 3;
    if (len > size - at) break;
    (void)decoder->decode(ByteView(data + at, len), time, flags & 1, flags & 2);
    at += len;
    time += 400000;
    while (auto f = decoder->take_frame()) {
      if (f->width != (width & ~1u) || f->height != (height & ~1u)) std::abort();
      if (f->data->size() != size_t{f->width} * f->height * 3 / 2 * (f->wide() ? 2 : 1)) std::abort();
    }
  }
  (void)decoder->drain();
  while (auto f = decoder->take_frame()) (void)f;
  return 0;
}
