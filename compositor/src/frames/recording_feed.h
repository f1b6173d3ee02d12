#pragma once
// Recorded pictures for rendering. `RecordingDecoder` decodes one recording
// session from the key sample before a time on, skipping the pictures before
// it. `RecordingFeed` places recorded sources one after another on a feed
// timeline, keeps one decoder open on the source in use, decodes forward as
// the requested time advances and reopens only on a jump.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "base/src/file.h"
#include "compositor/src/frames/recording_index.h"
#include "media/src/picture.h"
#include "media/src/video_decoder.h"

namespace palvoro::feed {

// 0: NV12; 1: P010 when the decoder offers it, else NV12; 2: BGRA converted
// on the processor. Bit 0 asks the decoder for ten bits.
enum class VideoOutputMode : std::uint8_t { Nv12 = 0, PreferP010 = 1, Bgra = 2 };

// A decoded picture with its colour matrix, pixel format code and time.
using RecordingFrame = Picture;

class RecordingDecoder {
 public:
  RecordingDecoder(RecordingDecoder&&) noexcept = default;
  RecordingDecoder& operator=(RecordingDecoder&&) noexcept = default;

  // Opens a decoder on the index at `time` seconds of the session's video.
  static Result<RecordingDecoder> open(mp4::SharedIndex index, double time, VideoOutputMode mode);

  // The next picture at or after the time opened at, or none at the end.
  Result<std::optional<RecordingFrame>> next_frame();

  // Step by step, for a player that places the decoder itself: `push` feeds
  // sample `i` of the index (its picture copied out only when `keep`),
  // `drain` makes the decoder give out what it holds, `receive` takes the
  // next picture that came out (no start-time skipping) and
  // `discard_pictures` drops those not taken yet.
  Status push(std::size_t i, bool keep);
  Status drain() { return decoder_.drain(); }
  Result<std::optional<RecordingFrame>> receive();
  void discard_pictures() { decoder_.discard_frames(); }

  // Pictures before the one shown at `time` seconds (the newest at or
  // before it) are decoded without being handed out, as after an open at
  // that time; a time before the one skipped to changes nothing.
  void skip_to(double time);
  // Whether the key sample that `time` seconds decode from lies past what
  // this decoder has been fed: opening there decodes fewer samples than
  // going on.
  bool key_ahead_of(double time) const;

  float kr() const { return kr_; }
  float kb() const { return kb_; }
  std::size_t next_sample() const { return next_sample_; }
  double skip_until() const { return skip_until_; }

 private:
  RecordingDecoder(VideoDecoder decoder) : decoder_(std::move(decoder)) {}
  Result<ByteView> read_sample(const mp4::IndexedSample& s);
  Result<RecordingFrame> to_frame(Picture&& d) const;

  struct OpenSegment {
    std::uint32_t number = 0;
    File file;
  };

  OpenSegment segment_;
  VideoDecoder decoder_;
  ByteList sample_;
  float kr_ = 0.2126f, kb_ = 0.0722f;
  double timescale_ = 1;
  bool full_range_ = false;
  VideoOutputMode mode_ = VideoOutputMode::Nv12;
  mp4::SharedIndex index_;
  std::size_t next_sample_ = 0;
  double skip_until_ = 0;
  bool drained_ = false;
};

// One recorded source on the feed timeline.
struct FeedSource {
  std::optional<double> choose_from;  // feed time from which the source is chosen; `start` without it
  std::filesystem::path folder;       // session folder with "init.mp4" and the segments
  double start = 0;                   // feed time of the source's own time 0
  double speed = 1;                   // source seconds per feed second
};

class RecordingFeed {
 public:
  // `sources` must not be empty.
  RecordingFeed(std::vector<FeedSource> sources, VideoOutputMode mode);

  // The newest picture at or before feed time t, or none when the picture
  // handed out last is still the right one.
  Result<std::optional<RecordingFrame>> frame_at(double t);

  // The pictures passed between feed times a and b (a < b), oldest first, at
  // most six spread evenly plus the last one.
  Result<std::vector<RecordingFrame>> frames_between(double a, double b);

 private:
  std::pair<std::size_t, double> choose(double t) const;
  Status reopen(std::size_t source, double x);
  Result<std::optional<RecordingFrame>> take_next();

  std::optional<RecordingDecoder> decoder_;
  std::vector<FeedSource> sources_;
  std::vector<mp4::SharedIndex> index_cache_;
  std::optional<std::size_t> current_;
  std::optional<RecordingFrame> pending_;
  double last_time_ = 0;
  bool delivered_ = false;
  VideoOutputMode mode_;
};

// Up to six positions spread evenly over 0 .. n - 1, first and last included.
std::vector<std::size_t> spread_indices(std::size_t n);

}  // namespace palvoro::feed
