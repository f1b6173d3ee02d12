#pragma once
// The media runtime: once-per-process start-up, how a failed platform call
// becomes a readable error, the transform enumeration by category, the
// uncompressed video types and the helpers that wrap bytes into samples and
// copy them out again. Every part of the media layer that touches the
// platform's media transforms goes through here.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "platform/src/media/transform.h"
// `VideoCodec`, the codec of an encoder, a writer, a recording and a decoder,
// is the recording format's own.
#include "recording-format/src/metadata.h"

namespace palvoro::media_runtime {

namespace media = platform::media;

// A platform error as a media-layer error: the message is the platform
// error's display ("description (0xC00D36B4)").
Error platform_error(const media::PlatformError& e);

// A platform result with its error turned into a plain media-layer error.
template <class T>
Result<T> plain(media::PResult<T> r) {
  if (!r) return tl::unexpected(platform_error(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// The message of a failed step: the phrase, " failed: ", the platform error's
// display, then the code again in lower case: "setting the output type failed:
// <text> (0xC00D36B4) (0xc00d36b4)".
std::string step_message(std::string_view step, const media::PlatformError& e);

// UTF-16 text of the platform as UTF-8; unpaired surrogates become U+FFFD
// when `lossy`, else the conversion gives nothing.
std::optional<std::string> from_utf16(std::u16string_view text, bool lossy);

// The value of a platform call, or the step error built from its failure.
template <class T>
Result<T> with_step(media::PResult<T> r, std::string_view step) {
  if (!r) return tl::unexpected(Error(step_message(step, r.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// The process-wide start-up cell: written once, success or the failure text,
// never reset. The start-up runs once however many threads arrive together.
class StartupCell {
 public:
  // Runs `startup` on the first call only; every call answers the same.
  Status ensure(const std::function<media::PStatus()>& startup);

 private:
  std::once_flag once_;
  std::optional<std::string> failure_;
};

// Joins the calling thread to the platform's threading model and starts the
// media platform once per process. A failed start-up is never retried: every
// later call returns "starting the media libraries failed: " and its text.
Status ensure_started();

// A new uncompressed or compressed video type: major type video, the subtype,
// the frame size, the frame rate n/1 (only when not 0), progressive, square
// pixels.
Result<media::MediaType> video_type(media::Guid subtype, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t frame_rate);

// Marks a type BT.709 with limited range (16 to 235).
Status set_bt709(media::MediaType& type);

struct TransformQuery {
  media::Guid category;
  std::uint32_t flags = 0;
  std::optional<media::Guid> input_subtype;
  std::optional<media::Guid> output_subtype;
};

// The transforms of a category, in the platform's order, sorted and filtered.
// No transform is an empty list; a failure is the error "listing Media
// Foundation transforms" with the platform error as its cause.
Result<std::vector<media::ActivatePtr>> enum_transforms(const TransformQuery& query);

// The friendly name of a transform, or "unnamed transform".
std::string transform_name(media::Activate& activate);

// A new sample holding a copy of the bytes, stamped with the time; the
// duration is set only when it is 1 or more (100 ns units).
Result<media::SamplePtr> sample_from_bytes(std::span<const std::uint8_t> bytes, std::int64_t time,
                                           std::int64_t duration);

// The same, taking the bytes over instead of copying them.
Result<media::SamplePtr> sample_from_owned(std::vector<std::uint8_t> bytes, std::int64_t time, std::int64_t duration);

// A new sample with one empty buffer of `size` bytes; aligned when the
// alignment is 2 or more.
Result<media::SamplePtr> output_sample(std::uint32_t size, std::uint32_t alignment);

// A copy of the sample's bytes.
Result<std::vector<std::uint8_t>> sample_bytes(const media::Sample& sample);

struct VideoSourceEntry {
  std::string symbolic_link;
  std::string friendly_name;
};

// The next capture source of `remaining` that has a symbolic link; the list
// is advanced past it. None once the list is used up.
std::optional<VideoSourceEntry> video_source_entry(std::span<const media::ActivatePtr>& remaining);

}  // namespace palvoro::media_runtime
