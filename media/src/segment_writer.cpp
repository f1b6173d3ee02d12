#include "media/src/segment_writer.h"

#include <cerrno>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "base/src/rescale.h"
#include "recording-format/src/folder.h"
#include "media/src/encoder.h"
#include "media/src/fmp4_writer.h"
#include "media/src/nal.h"
#include "media/src/pixels.h"

namespace palvoro {

namespace fs = std::filesystem;

struct WriterStatus {
  mutable std::mutex mutex;
  std::optional<std::string> failure;
  std::uint64_t segments = 0;
  bool crashed = false;

  // Keeps the first failure; later ones are dropped.
  void set_failure(std::string text) {
    std::lock_guard lock(mutex);
    if (!failure) failure = std::move(text);
  }
  std::optional<std::string> read_failure() const {
    std::lock_guard lock(mutex);
    return failure;
  }
};

namespace {

constexpr std::int64_t kTicks = 10'000'000;
constexpr std::uint64_t kTimescale = 90000;

// The encoder's description, or the failure text of opening it.
struct ReadyDescription {
  std::string text;
};
struct ReadyFailure {
  std::string text;
};
using ReadyMessage = std::variant<ReadyDescription, ReadyFailure>;

std::uint64_t to_90k(std::int64_t time) {
  return static_cast<std::uint64_t>(
      rescale(std::max<std::int64_t>(time, 0), static_cast<std::int64_t>(kTimescale), kTicks, Rounding::down));
}

// Writes `bytes` to a file of the session folder through a hidden temporary
// sibling, so a reader never sees half a file.
Status write_session_file(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path temp = folder / ("." + name + ".tmp");
  const fs::path target = folder / name;
  auto failed = [&](Error e) {
    std::error_code ec;
    fs::remove(temp, ec);
    return fail(std::move(e).context("writing " + name));
  };
  auto file = File::open(temp, O_WRONLY | O_CREAT | O_TRUNC, fsutil::kPrivateFileMode);
  if (!file) return failed(std::move(file).error());
  if (auto written = file->write_all(bytes); !written) return failed(std::move(written.error()));
  if (auto closed = file->close(); !closed) return failed(std::move(closed.error()));
  if (auto r = fsutil::rename_with_retry(temp, target); !r) return failed(std::move(r.error()));
  return ok();
}

class SegmentJob {
 public:
  SegmentJob(SegmentWriterSettings settings, Receiver<SegmentMessage> frames, Sender<ReadyMessage> ready,
             std::shared_ptr<WriterStatus> status, std::shared_ptr<std::atomic<std::uint64_t>> queued)
      : s_(std::move(settings)),
        frames_(std::move(frames)),
        ready_(std::move(ready)),
        status_(std::move(status)),
        queued_(std::move(queued)),
        fps_(std::max(s_.frame_rate, 1u)),
        builder_(target_ticks(s_.segment_seconds)),
        segment_length_(segment_length(s_.segment_seconds)) {}

  void run() {
    EncoderSettings es;
    es.rate = RateControl::mean_bitrate(s_.bit_rate);
    es.width = s_.width;
    es.height = s_.height;
    es.frame_rate = fps_;
    const double interval = std::round(2.0 * fps_ * std::max(s_.segment_seconds, 0.5));
    es.key_frame_interval = static_cast<std::uint32_t>(std::clamp(std::isnan(interval) ? 0.0 : interval, 0.0, 4294967295.0));
    es.codec = s_.codec;
    es.allow_hardware = true;
    auto encoder = VideoEncoder::open(es);
    if (!encoder) {
      ready_.send(ReadyFailure{encoder.error().to_string()});
      return;
    }
    encoder_.emplace(std::move(*encoder));
    ready_.send(ReadyDescription{encoder_->description()});
    ready_.reset();
    nv12_.assign(static_cast<std::uint32_t>(s_.width * s_.height * 3 / 2), 0);

    for (;;) {
      auto message = frames_.receive();
      if (!message) return;
      if (std::holds_alternative<SegmentCancelMessage>(*message)) return;
      if (auto* finish = std::get_if<SegmentFinishMessage>(&*message)) {
        if (status_->read_failure()) return;
        if (auto r = finish_stream(finish->end_time); !r) status_->set_failure(r.error().to_string());
        return;
      }
      auto& frame = std::get<SegmentFrameMessage>(*message);
      queued_->fetch_sub(1);
      if (status_->read_failure()) continue;
      if (auto r = encode(frame); !r) status_->set_failure(r.error().to_string());
    }
  }

 private:
  static std::uint64_t target_ticks(double seconds) {
    const double t = std::round(90000.0 * std::max(seconds, 0.1));
    if (!(t > 0)) return 1;
    if (t >= 18446744073709551615.0) return UINT64_MAX;
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(t), 1);
  }

  static std::int64_t segment_length(double seconds) {
    const double t = std::max(seconds, 0.1) * 1e7;
    if (std::isnan(t)) return 0;
    if (t >= 9223372036854775807.0) return INT64_MAX;
    return static_cast<std::int64_t>(t);
  }

  Status encode(SegmentFrameMessage& message) {
    const std::uint32_t w = s_.width, h = s_.height;
    std::span<const std::uint8_t> data;
    if (auto* bgra = std::get_if<BgraFrame>(&message.frame)) {
      const std::size_t row = std::size_t{w} * 4;
      if (bgra->stride < row || bgra->bytes.size() < bgra->stride * (h - 1) + row) {
        return fail("frame smaller than the video");
      }
      const std::size_t luma = std::size_t{w} * h;
      PV_TRY(yuv::bgra_to_nv12(bgra->bytes, bgra->stride, w, h, std::span(nv12_).first(luma), w,
                               std::span(nv12_).subspan(luma), w));
      data = nv12_;
    } else {
      data = std::get<Nv12Frame>(message.frame).bytes;
    }

    const std::int64_t t = message.time;
    bool key = false;
    if (!segment_start_ || t - *segment_start_ >= segment_length_) {
      segment_start_ = t;
      key = true;
    }
    PV_TRY_ASSIGN(auto encoded, encoder_->encode(data, t, kTicks / fps_, key));
    return store_encoded(encoded);
  }

  Status finish_stream(std::int64_t end_time) {
    PV_TRY_ASSIGN(auto drained, encoder_->drain());
    PV_TRY(store_encoded(drained));
    if (auto segment = builder_.finish(to_90k(end_time))) PV_TRY(write_segment(*segment));
    return ok();
  }

  Status store_encoded(std::vector<EncodedFrame>& frames) {
    for (EncodedFrame& f : frames) {
      LengthPrefixed converted = nal::to_length_prefixed(s_.codec, f.bytes, sets_);
      if (!init_written_) {
        if (!converted.key) continue;
        if (!sets_.sps || !sets_.pps || (s_.codec == VideoCodec::Hevc && !sets_.vps)) {
          if (auto header = encoder_->sequence_header()) (void)nal::to_length_prefixed(s_.codec, *header, sets_);
        }
        PV_TRY_ASSIGN(ByteList record, sets_.config_record(s_.codec));
        const Mp4VideoTrack track{std::move(record), s_.width, s_.height, 90000, s_.codec == VideoCodec::Hevc, false};
        PV_TRY(write_session_file(s_.folder, std::string(kInitSegmentFile), fmp4::write_init_segment(track)));
        init_written_ = true;
      }
      if (converted.sample.empty()) continue;
      if (auto segment = builder_.push(std::move(converted.sample), to_90k(f.time), converted.key)) {
        PV_TRY(write_segment(*segment));
      }
    }
    return ok();
  }

  Status write_segment(const ByteList& bytes) {
    std::uint64_t n;
    {
      std::lock_guard lock(status_->mutex);
      n = status_->segments;
    }
    PV_TRY(write_session_file(s_.folder, video_segment_file_name(n), bytes));
    std::lock_guard lock(status_->mutex);
    ++status_->segments;
    return ok();
  }

  SegmentWriterSettings s_;
  Receiver<SegmentMessage> frames_;
  Sender<ReadyMessage> ready_;
  std::shared_ptr<WriterStatus> status_;
  std::shared_ptr<std::atomic<std::uint64_t>> queued_;
  std::uint32_t fps_;
  std::optional<std::int64_t> segment_start_;
  std::optional<VideoEncoder> encoder_;
  FragmentBuilder builder_;
  std::vector<std::uint8_t> nv12_;
  ParameterSets sets_;
  std::int64_t segment_length_;
  bool init_written_ = false;
};

}  // namespace

SegmentWriter& SegmentWriter::operator=(SegmentWriter&& other) noexcept {
  if (this != &other) {
    shutdown();
    last_time_ = other.last_time_;
    sender_ = std::move(other.sender_);
    description_ = std::move(other.description_);
    status_ = std::move(other.status_);
    queued_ = std::move(other.queued_);
    thread_ = std::move(other.thread_);
    start_time_ = other.start_time_;
    frames_sent_ = other.frames_sent_;
    frames_dropped_ = other.frames_dropped_;
    drop_when_behind_ = other.drop_when_behind_;
  }
  return *this;
}

SegmentWriter::~SegmentWriter() { shutdown(); }

Result<SegmentWriter> SegmentWriter::start(const SegmentWriterSettings& settings, std::int64_t start_time) {
  std::error_code ec;
  fsutil::create_private_dirs(settings.folder, ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + settings.folder.string()));

  auto frames = bounded_channel<SegmentMessage>(settings.drop_when_behind ? 6 : 3);
  auto ready = channel<ReadyMessage>();
  auto status = std::make_shared<WriterStatus>();
  auto queued = std::make_shared<std::atomic<std::uint64_t>>(0);

  auto job = std::make_shared<SegmentJob>(settings, std::move(frames.receiver), std::move(ready.sender), status, queued);
  auto thread = Thread::spawn("segment-writer", [job = std::move(job), status]() mutable {
    try {
      job->run();
    } catch (...) {
      std::lock_guard lock(status->mutex);
      status->crashed = true;
    }
    job.reset();
  });
  if (!thread) return fail(std::move(thread.error()));

  SegmentWriter w;
  w.sender_ = std::move(frames.sender);
  w.status_ = status;
  w.queued_ = queued;
  w.thread_ = std::move(*thread);
  w.start_time_ = start_time;
  w.drop_when_behind_ = settings.drop_when_behind;

  auto answer = ready.receiver.receive();
  if (answer) {
    if (auto* d = std::get_if<ReadyDescription>(&*answer)) {
      w.description_ = std::move(d->text);
      return w;
    }
    std::string text = std::get<ReadyFailure>(*answer).text;
    w.sender_.reset();
    w.thread_.join();
    return fail(std::move(text));
  }
  w.sender_.reset();
  w.thread_.join();
  return fail("the video writer stopped before it started");
}

Status SegmentWriter::failure() const {
  if (!status_) return ok();
  if (auto text = status_->read_failure()) return fail(*text);
  return ok();
}

Status SegmentWriter::push_frame(SegmentFrame frame, std::int64_t time) {
  PV_TRY(failure());
  const std::int64_t t = time - start_time_;
  if (t < 0 || (last_time_ && t <= *last_time_)) return ok();
  if (drop_when_behind_ && queued_->load() >= 6) {
    ++frames_dropped_;
    return ok();
  }
  if (!status_) return fail("writer finished");
  queued_->fetch_add(1);
  if (sender_.send(SegmentFrameMessage{std::move(frame), t})) {
    last_time_ = t;
    ++frames_sent_;
    return ok();
  }
  queued_->fetch_sub(1);
  PV_TRY(failure());
  return fail("the video writer stopped");
}

Result<std::uint64_t> SegmentWriter::finish(std::int64_t end_time) {
  if (!status_) return fail("writer finished");
  {
    std::int64_t e = end_time - start_time_;
    e = last_time_ ? std::max(e, *last_time_ + 1) : std::max<std::int64_t>(e, 0);
    (void)sender_.send(SegmentFinishMessage{e});
  }
  sender_.reset();
  thread_.join();
  auto status = std::move(status_);
  std::lock_guard lock(status->mutex);
  if (status->crashed) return fail("the video writer crashed");
  if (status->failure) return fail(*status->failure);
  return status->segments;
}

void SegmentWriter::cancel() { shutdown(); }

void SegmentWriter::shutdown() {
  if (sender_.is_open()) (void)sender_.send(SegmentCancelMessage{});
  sender_.reset();
  thread_.join();
  status_.reset();
}

}  // namespace palvoro
