#pragma once
// Decoding on FFmpeg.
//
// The decoder transforms: H.264 and HEVC access units (Annex-B bytes, one
// per input sample, stamped with their time) in; NV12 or P010 pictures out,
// of the decoded size rounded up to even (a padded edge when the picture is
// odd). A picture whose size differs from the output type set answers the
// next ProcessOutput with a stream change; the caller negotiates again and
// then gets it. Synchronous, and the caller supplies the output samples; a
// picture is written over whatever bytes the sample's buffer brings (every
// byte, the padding included), so a buffer of the right length is reused as
// it is.
//
// The file source reader: any container and codec the FFmpeg libraries open,
// read stream by stream, with native types per stream and decoded output of
// the type set (NV12 for video, interleaved 32-bit float at a chosen rate and
// channel count for audio). Samples come back with stream flags the way the
// media layer expects them (end of stream, error, current type changed).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/media/transform.h"

namespace palvoro::platform::media {

// The registrations of the H.264 and HEVC decoders.
std::vector<Registration> ffmpeg_decoder_registrations();

// Makes one decoder transform for `codec_subtype` (guid::h264 or guid::hevc).
PResult<std::unique_ptr<Transform>> make_ffmpeg_video_decoder(Guid codec_subtype);

// Pictures with a side above this, or more pixels than the area, are refused
// rather than allocated: a damaged or hostile file can claim any size.
inline constexpr uint32_t kMaxPictureSide = 16384;
inline constexpr uint64_t kMaxPictureArea = 8192ull * 8192ull;

// Attributes of the source reader's media types beyond those of media_types.h.
namespace attr {
// x offset, y offset, width, height (four little-endian u32 in a blob).
inline constexpr Key minimum_display_aperture{"minimum display aperture"};
}  // namespace attr

// Source reader stream selectors.
namespace reader_stream {
inline constexpr uint32_t first_video = 0xFFFFFFFC;
inline constexpr uint32_t all = 0xFFFFFFFE;
inline constexpr uint32_t media_source = 0xFFFFFFFF;
}  // namespace reader_stream

namespace reader_flags {
inline constexpr uint32_t error = 0x1;
inline constexpr uint32_t end_of_stream = 0x2;
inline constexpr uint32_t current_media_type_changed = 0x20;
// With `error`: the file ends before the samples its own tables promise (it
// was cut short); the sample's timestamp is where the stream breaks off.
inline constexpr uint32_t ends_early = 0x10000;
}  // namespace reader_flags

// Settings of a source reader.
inline constexpr Key kAdvancedVideoProcessing{"source reader advanced video processing"};

struct ReaderSample {
  uint32_t stream = 0;
  uint32_t flags = 0;     // reader_flags
  int64_t timestamp = 0;  // 100 ns from the start of the file
  SamplePtr sample;       // none with some flags
};

class SourceReader {
 public:
  virtual ~SourceReader() = default;
  // The duration of the presentation in 100 ns units.
  virtual PResult<uint64_t> duration() = 0;
  // The stream's native types; code::no_more_types past the last index,
  // code::invalid_stream_number past the last stream.
  virtual PResult<MediaType> native_media_type(uint32_t stream, uint32_t index) = 0;
  virtual PStatus set_stream_selection(uint32_t stream, bool selected) = 0;
  virtual PStatus set_current_media_type(uint32_t stream, const MediaType& type) = 0;
  virtual PResult<MediaType> current_media_type(uint32_t stream) = 0;
  // The next sample of a selected stream.
  virtual PResult<ReaderSample> read_sample(uint32_t stream) = 0;
};

// Opens a file; a file that cannot be opened or understood fails with
// code::unsupported_format (or the system's code for a missing file).
PResult<std::unique_ptr<SourceReader>> open_source_reader(const std::string& path, const Attributes& settings);

}  // namespace palvoro::platform::media
