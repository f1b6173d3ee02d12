/*
 * Turns BGRA frames and float audio into an MP4 file, with the encoding done on a thread of its
 * own. The caller's side converts each frame to NV12 and sends it, numbered, through a bounded
 * channel; the thread encodes it and writes the samples. `start` waits until the encoders and the
 * file are open or have failed. A finish message completes the movie, while a channel closed
 * without one cancels it. `Shared` carries the failure text, the outcome and the encoding time
 * back to the caller.
 */
#include "media/src/movie_writer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/src/rescale.h"
#include "media/src/aac_encoder.h"
#include "media/src/mp4_writer.h"
#include "media/src/nal.h"
#include "media/src/pixels.h"

namespace palvoro {

namespace {

constexpr std::int64_t kTicks = 10'000'000;  // 100 ns units per second

// The thread's answer once it has started (or failed to).
using ReadyMessage = std::variant<std::string, Error>;

}  // namespace

// Owned by both sides. `failure` can appear while frames are still being sent, but `result` and
// `crashed` are set last, so they are read after the thread is joined.
struct MovieWriter::Shared {
  std::mutex mutex;
  std::optional<std::string> failure;  // the thread's error text
  Status result = ok();                // the thread's outcome
  bool crashed = false;                // the thread ended by an unexpected fault
  std::atomic<std::int64_t> encode_ns{0};  // time in the encoder, frame by frame
};

namespace {

// Everything the "movie encoder" thread keeps for one movie.
class MovieJob {
 public:
  MovieJob(MovieSettings settings, Receiver<MovieMessage> frames, Sender<ReadyMessage> ready)
      : settings_(std::move(settings)),
        frames_(std::move(frames)),
        ready_(std::move(ready)),
        fps_(std::max(settings_.frame_rate, 1u)) {}

  // The thread's body; its result is the movie's outcome.
  Status run(MovieWriter::Shared& shared) {
    encode_ns_ = &shared.encode_ns;
    Status status = body();
    if (status) return status;
    // Failure: report the text once, keep it for the producer, and keep the
    // channel flowing until the producer closes it so it never blocks.
    const std::string text = status.error().to_string();
    (void)ready_.try_send(ReadyMessage(Error(text)));
    ready_.reset();
    {
      std::lock_guard lock(shared.mutex);
      shared.failure = text;
    }
    mp4_.reset();  // deletes the data file
    // Messages are dropped here, a finish message included, until the producer lets go of its
    // sender. Whoever joins the thread must therefore close the channel first.
    while (frames_.receive()) {
    }
    return fail(text);
  }

 private:
  Status body() {
    platform::media::join_apartment();
    PV_TRY(media_runtime::ensure_started());
    const std::uint32_t w = settings_.width, h = settings_.height;

    EncoderSettings es;
    es.rate = settings_.rate;
    es.width = w;
    es.height = h;
    es.frame_rate = fps_;
    es.key_frame_interval = 2 * fps_;
    es.codec = settings_.codec;
    es.allow_hardware = true;
    // Without low latency the encoder may keep frames back, so output doesn't pair up with input:
    // samples are placed by their own time, and `finish` has to drain.
    es.low_latency = false;
    PV_TRY_ASSIGN(VideoEncoder video, VideoEncoder::open(es));
    video_.emplace(std::move(video));

    std::optional<Mp4AudioTrack> audio_track;
    if (settings_.audio) {
      PV_TRY_ASSIGN(AacEncoder aac, AacEncoder::open(settings_.audio->sample_rate, 2, settings_.audio->bit_rate));
      audio_track = Mp4AudioTrack{aac.audio_specific_config(), settings_.audio->sample_rate, aac.bitrate(), 2};
      aac_.emplace(std::move(aac));
    }

    // Whatever is at the final path stays there until the finished movie is
    // renamed over it.
    Mp4VideoTrack video_track{{}, w, h, fps_ * 100, settings_.codec == VideoCodec::Hevc, false};
    PV_TRY_ASSIGN(Mp4Writer mp4, Mp4Writer::create(settings_.path, std::move(video_track), std::move(audio_track)));
    mp4_.emplace(std::move(mp4));

    (void)ready_.try_send(ReadyMessage(video_->description()));
    ready_.reset();

    for (;;) {
      auto message = frames_.receive();
      if (!message) {
        // Cancelled: no movie.
        mp4_.reset();
        return ok();
      }
      if (auto* audio = std::get_if<MovieAudioMessage>(&*message)) {
        // A message replaces the whole sound buffer and starts again at its beginning. A null
        // pointer becomes an empty buffer, so `audio_` can be dereferenced without a check.
        audio_ = audio->samples ? audio->samples : std::make_shared<const std::vector<float>>();
        audio_position_ = 0;
      } else if (auto* frame = std::get_if<MovieFrameMessage>(&*message)) {
        // The measured time spans all of encode_frame, so writing samples and encoding audio count
        // too. It is added before the status is checked, which includes a frame that fails.
        const auto t0 = std::chrono::steady_clock::now();
        Status encoded = encode_frame(*frame);
        if (encode_ns_) *encode_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        PV_TRY(std::move(encoded));
      } else {
        return finish(std::get<MovieFinishMessage>(*message).frame_count);
      }
    }
  }

  Status encode_frame(MovieFrameMessage& frame) {
    // Multiplying before dividing keeps rounding from building up: at 30 frames per second frame 1
    // is at 333333 and frame 30 at exactly 10000000.
    const std::int64_t time = static_cast<std::int64_t>(frame.index) * kTicks / fps_;
    const bool key = !first_frame_done_;
    first_frame_done_ = true;
    PV_TRY_ASSIGN(auto encoded, video_->encode_owned(std::move(frame.nv12), time, kTicks / fps_, key));
    PV_TRY(write_video_samples(encoded));
    // Sound is written up to half a second past the end of this frame, which keeps both tracks
    // close together in the file. Frame 0 at 30 frames per second allows about 0.53 s.
    return write_audio_until((static_cast<double>(frame.index) + 1.0) / fps_ + 0.5);
  }

  Status finish(std::uint64_t frame_count) {
    PV_TRY_ASSIGN(auto drained, video_->drain());
    PV_TRY(write_video_samples(drained));
    if (held_) {
      // The last sample has no successor, so the frame count ends it. With last index 9 and a
      // count of 10 it lasts one frame; frames skipped at the end make it longer.
      PV_TRY(write_held(static_cast<std::int64_t>(std::min<std::uint64_t>(frame_count, INT64_MAX))));
    }
    PV_TRY(write_audio_until(std::numeric_limits<double>::infinity()));
    if (aac_) {
      PV_TRY_ASSIGN(auto packets, aac_->finish());
      for (const auto& p : packets) PV_TRY(mp4_->write_audio_sample(p, 1024));
      mp4_->set_audio_edit(AacEncoder::kPrimingFrames, aac_->frames_fed());
    }

    // The parameter sets were gathered while samples were converted. If they don't make a record,
    // the encoder's header goes through the same conversion just to fill `sets_`, and its sample
    // is discarded.
    auto record = sets_.config_record(settings_.codec);
    if (!record) {
      auto header = video_->sequence_header();
      if (!header) return fail("the encoder gave no parameter sets");
      (void)nal::to_length_prefixed(settings_.codec, *header, sets_);
      record = sets_.config_record(settings_.codec);
      if (!record) return fail(std::move(record.error()));
    }
    if (mp4_->video_samples().empty()) return fail("no frames were encoded");
    mp4_->set_video_config(std::move(*record));
    Mp4Writer mp4 = std::move(*mp4_);
    mp4_.reset();
    return mp4.finish();
  }

  Status write_held(std::int64_t next_index) {
    // A frame is 100 units long, as the track's timescale is 100 times the frame rate. Index 4
    // followed by 7 gives 300 units; an index that doesn't advance still gives one frame. `held_`
    // must be set.
    const std::int64_t frames = std::max<std::int64_t>(next_index - held_->index, 1);
    const auto duration = static_cast<std::uint32_t>(std::min<std::int64_t>(frames * 100, UINT32_MAX));
    Status r = mp4_->write_video_sample(held_->bytes, duration, held_->key);
    held_.reset();
    return r;
  }

  Status write_video_samples(std::vector<EncodedFrame>& frames) {
    for (EncodedFrame& f : frames) {
      // Gets the frame index back from the time. Rounding to nearest matters: 333333 at 30 frames
      // per second is 0.99999 of a frame, which must become 1, not 0.
      const std::int64_t j = rescale(f.time, fps_, kTicks, Rounding::nearest);
      LengthPrefixed converted = nal::to_length_prefixed(settings_.codec, f.bytes, sets_);
      // An output that leaves no sample is skipped only after the conversion, so parameter sets it
      // carried are still collected.
      if (converted.sample.empty()) continue;
      if (held_) PV_TRY(write_held(j));
      held_ = Held{std::move(converted.sample), j, converted.key};
    }
    return ok();
  }

  Status write_audio_until(double seconds) {
    if (!aac_) return ok();
    const std::vector<float>& buffer = *audio_;
    // `seconds` may be infinite, meaning all remaining sound. The range checks come before the
    // cast because converting a double too large for the integer is undefined; the negated test
    // also catches NaN.
    const double frames = std::floor(seconds * settings_.audio->sample_rate);
    std::uint64_t limit;
    if (!(frames > 0)) {
      limit = 0;
    } else if (frames >= 9.2e18) {
      limit = UINT64_MAX;
    } else {
      const auto f = static_cast<std::uint64_t>(frames);
      limit = f > UINT64_MAX / 2 ? UINT64_MAX : 2 * f;
    }
    limit = std::min<std::uint64_t>(limit, buffer.size());
    while (audio_position_ < limit) {
      // Positions count floats, two to a stereo frame, so 2048 floats are the 1024 frames that
      // each packet is written with.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(2048, limit - audio_position_));
      PV_TRY_ASSIGN(auto packets, aac_->encode(std::span(buffer).subspan(audio_position_, n)));
      audio_position_ += n;
      for (const auto& p : packets) PV_TRY(mp4_->write_audio_sample(p, 1024));
    }
    return ok();
  }

  // The newest video sample, kept until the next index shows how long it lasts.
  struct Held {
    std::vector<std::uint8_t> bytes;
    std::int64_t index = 0;
    bool key = false;
  };

  MovieSettings settings_;
  Receiver<MovieMessage> frames_;
  Sender<ReadyMessage> ready_;
  // At least 1, since times are divided by it. It must stay declared after `settings_`, which its
  // initialiser reads.
  std::uint32_t fps_;
  std::optional<VideoEncoder> video_;
  std::atomic<std::int64_t>* encode_ns_ = nullptr;
  std::optional<AacEncoder> aac_;
  std::optional<Mp4Writer> mp4_;
  ParameterSets sets_;
  SharedAudio audio_ = std::make_shared<const std::vector<float>>();
  std::uint64_t audio_position_ = 0;
  std::optional<Held> held_;
  bool first_frame_done_ = false;
};

}  // namespace

MovieWriter& MovieWriter::operator=(MovieWriter&& other) noexcept {
  if (this != &other) {
    // Ends this writer's own movie and joins its thread before the members are replaced; an
    // unfinished movie is cancelled.
    shutdown();
    sender_ = std::move(other.sender_);
    description_ = std::move(other.description_);
    shared_ = std::move(other.shared_);
    thread_ = std::move(other.thread_);
    frames_sent_ = other.frames_sent_;
    last_nv12_ = std::move(other.last_nv12_);
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

MovieWriter::~MovieWriter() { shutdown(); }

Result<MovieWriter> MovieWriter::start(MovieSettings settings) {
  auto frames = bounded_channel<MovieMessage>(3);
  auto ready = bounded_channel<ReadyMessage>(1);
  auto shared = std::make_shared<Shared>();
  const std::uint32_t width = settings.width, height = settings.height;

  auto thread = Thread::spawn(
      "movie encoder", [job = std::make_shared<MovieJob>(std::move(settings), std::move(frames.receiver),
                                                         std::move(ready.sender)),
                        shared]() mutable {
        Status result = ok();
        bool crashed = false;
        try {
          result = job->run(*shared);
        } catch (...) {
          crashed = true;
        }
        // This also destroys the job's ends of both channels, so `start` isn't left waiting if the
        // job threw before it answered.
        job.reset();  // encoders and files go before the outcome is published
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->crashed = crashed;
      });
  if (!thread) return fail(std::move(thread.error()));

  MovieWriter w;
  w.sender_ = std::move(frames.sender);
  w.shared_ = shared;
  w.thread_ = std::move(*thread);
  w.width_ = width;
  w.height_ = height;

  auto answer = ready.receiver.receive();
  ready.receiver.reset();
  if (answer) {
    if (auto* description = std::get_if<std::string>(&*answer)) {
      w.description_ = std::move(*description);
      return w;
    }
    Error error = std::get<Error>(std::move(*answer));
    // The sender must go before the join: a failed job keeps receiving until the channel closes,
    // so joining first would wait for ever.
    w.sender_.reset();
    w.thread_.join();
    return fail(std::move(error));
  }
  w.sender_.reset();
  w.thread_.join();
  return fail("the encoder stopped before it started");
}

std::optional<std::string> MovieWriter::thread_failure() const {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  return shared_->failure;
}

Status MovieWriter::send_message(MovieMessage message) {
  // Checked first because a failed thread still takes messages and a send alone would seem to
  // succeed. The second check finds a failure that was recorded during the send.
  if (auto text = thread_failure()) return fail("encoding failed: " + *text);
  if (sender_.send(std::move(message))) return ok();
  if (auto text = thread_failure()) return fail("encoding failed: " + *text);
  return fail("the encoder stopped");
}

Status MovieWriter::push_frame(std::span<const std::uint8_t> bgra) {
  if (bgra.size() != std::size_t{width_} * height_ * 4) return fail("frame size doesn't match the movie");
  if (auto text = thread_failure()) return fail("encoding failed: " + *text);
  // Converted here, on the caller's thread, which keeps the frame's bytes
  // (a converting thread of its own kept frames alive on two threads and
  // the allocator mapped fresh pages for each: measured slower).
  const std::size_t luma = std::size_t{width_} * height_;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> nv12(luma * 3 / 2);
  PV_TRY(yuv::bgra_to_nv12(bgra, std::size_t{width_} * 4, width_, height_, std::span(nv12).first(luma), width_,
                           std::span(nv12).subspan(luma), width_));
  // The copy is what repeat_frame sends again, so it has to be made before the buffer is moved
  // into the message.
  last_nv12_ = nv12;
  convert_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  PV_TRY(send_message(MovieFrameMessage{std::move(nv12), frames_sent_}));
  ++frames_sent_;
  return ok();
}

Status MovieWriter::repeat_frame() {
  if (last_nv12_.empty()) return fail("no frame to repeat");
  PV_TRY(send_message(MovieFrameMessage{last_nv12_, frames_sent_}));
  ++frames_sent_;
  return ok();
}

double MovieWriter::encode_seconds() const {
  return shared_ ? static_cast<double>(shared_->encode_ns.load()) / 1e9 : encoded_seconds_;
}

Status MovieWriter::push_audio(SharedAudio samples) { return send_message(MovieAudioMessage{std::move(samples)}); }

// Leaves a gap in the numbering that the frame before it fills: frame 0, two skipped and then
// frame 3 make frame 0 last three frames.
void MovieWriter::skip_frames(std::uint64_t count) { frames_sent_ += count; }

Status MovieWriter::finish() {
  if (!shared_) return fail("the encoder stopped");
  if (auto sent = send_message(MovieFinishMessage{frames_sent_}); !sent) {
    shutdown();
    return sent;
  }
  // Closing the channel and joining come before the outcome is read. Moving `shared_` out makes a
  // second `finish` fail and lets encode_seconds use the stored total.
  sender_.reset();
  thread_.join();
  auto shared = std::move(shared_);
  encoded_seconds_ = static_cast<double>(shared->encode_ns.load()) / 1e9;
  std::lock_guard lock(shared->mutex);
  // Tested first, because after a crash `result` still holds its initial ok.
  if (shared->crashed) return fail("the encoder crashed");
  return shared->result;
}

void MovieWriter::cancel() { shutdown(); }

void MovieWriter::shutdown() {
  // With no finish message sent, the closed channel tells the thread to drop the movie. The join
  // depends on it, as the thread would otherwise keep waiting for messages.
  sender_.reset();
  thread_.join();
  shared_.reset();
}

}  // namespace palvoro
