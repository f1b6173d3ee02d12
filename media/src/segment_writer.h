#pragma once
// Live captured frames in, the fragmented MP4 of a recording session out: an
// "init.mp4" and numbered media segments in the session folder, each file
// complete on disk as soon as its segment ends. One "segment-writer" thread
// converts, encodes and cuts; the producer only checks and queues, and in
// live capture drops frames rather than wait when the writer falls behind.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "media/src/runtime.h"

namespace palvoro {

struct SegmentWriterSettings {
  std::filesystem::path folder;  // the session folder; created with its parents
  std::uint64_t bit_rate = 6'000'000;
  double segment_seconds = 1.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frame_rate = 30;  // 0 counts as 1
  VideoCodec codec = VideoCodec::H264;
  bool drop_when_behind = true;
};

// One captured picture.
struct BgraFrame {
  std::vector<std::uint8_t> bytes;  // B, G, R, A; alpha ignored
  std::size_t stride = 0;
};
struct Nv12Frame {
  std::vector<std::uint8_t> bytes;  // tightly packed NV12 of the writer's size
};
using SegmentFrame = std::variant<BgraFrame, Nv12Frame>;

struct SegmentFrameMessage {
  SegmentFrame frame;
  std::int64_t time = 0;  // relative to the start time, 100 ns
};
struct SegmentFinishMessage {
  std::int64_t end_time = 0;
};
struct SegmentCancelMessage {};
using SegmentMessage = std::variant<SegmentFrameMessage, SegmentFinishMessage, SegmentCancelMessage>;

// The first failure of the worker and the number of segments written, shared
// by the handle and the worker.
struct WriterStatus;

class SegmentWriter {
 public:
  SegmentWriter(SegmentWriter&&) noexcept = default;
  SegmentWriter& operator=(SegmentWriter&&) noexcept;
  SegmentWriter(const SegmentWriter&) = delete;
  SegmentWriter& operator=(const SegmentWriter&) = delete;
  // A writer neither finished nor cancelled is cancelled.
  ~SegmentWriter();

  // Returns once the worker has opened its encoder. Times are 100 ns counts
  // of one clock (the media clock, or any the caller keeps consistent).
  static Result<SegmentWriter> start(const SegmentWriterSettings& settings, std::int64_t start_time);

  // Queues a frame. Frames at or before the last accepted time, or before the
  // start, are ignored; in live capture a frame is dropped while six wait.
  Status push_frame(SegmentFrame frame, std::int64_t time);
  // Ends the last segment at `end_time`; the number of segments written.
  Result<std::uint64_t> finish(std::int64_t end_time);
  // Stops at once; segments already written stay.
  void cancel();
  // The worker's failure, if it has failed.
  Status failure() const;

  const std::string& encoder_description() const { return description_; }
  std::uint64_t frames_sent() const { return frames_sent_; }
  std::uint64_t frames_dropped() const { return frames_dropped_; }


 private:
  SegmentWriter() = default;
  void shutdown();

  std::optional<std::int64_t> last_time_;
  Sender<SegmentMessage> sender_;
  std::string description_;
  std::shared_ptr<WriterStatus> status_;
  std::shared_ptr<std::atomic<std::uint64_t>> queued_;
  Thread thread_;
  std::int64_t start_time_ = 0;
  std::uint64_t frames_sent_ = 0;
  std::uint64_t frames_dropped_ = 0;
  bool drop_when_behind_ = true;
};

}  // namespace palvoro
