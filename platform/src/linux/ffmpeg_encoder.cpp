/*
 * Wraps FFmpeg's encoders as transforms with one input and one output stream: NV12 video goes
 * through libx264 or libx265, and 16-bit PCM through the AAC encoder. A caller sets the output
 * type first, then the matching input type, feeds samples with process_input and collects packets
 * with process_output. Encoded packets are copied into a ready_ queue, which must be empty before
 * more input is accepted, so the caller alternates between the two calls. CommandDrain pushes out
 * what the codec still holds. Times at the interface are in ticks of 100 ns, and the factories at
 * the end create the encoders and describe them for registration.
 */
#include "platform/src/media/ffmpeg_encoder.h"

#include <cstring>
#include <deque>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace palvoro::platform::media {

// Maps quality 0 to 100 linearly onto a CRF, where a lower CRF means a better picture: 0 gives 42,
// 70 gives 42 - 16.8 = 25.2 and 100 gives 18. Values above 100 count as 100, so the result never
// drops below 18.
double quality_to_crf(std::uint32_t quality) {
  const double q = quality > 100 ? 100.0 : static_cast<double>(quality);
  return 42.0 - 0.24 * q;
}

namespace {

// Sample times use this unit, and the video codec's time base is set to it, so video times pass in
// and out unconverted.
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// How many frames an export's encoder works on at once, the same on every
// machine. Each frame thread starts a frame before the ones ahead of it are
// done, so the rate control sizes it knowing less the more threads there
// are: the bytes a movie weighs (and so its size estimate) would otherwise
// change with the machine's cores, most in a short movie at a mean bit rate.
// On fewer cores the threads take turns; on more the drawing of the frames
// keeps the other cores busy.
constexpr int kExportFrameThreads = 8;      // libx264
// Goes to libx265 inside its own parameter string in open(), not through thread_count.
constexpr int kExportHevcFrameThreads = 3;  // libx265

// Turns an FFmpeg error code into readable text. av_strerror also writes a generic message for
// codes it doesn't know, so the text is usable either way.
std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// Builds messages such as "draining the encoder: Invalid argument." The first part names the step
// that was under way when FFmpeg failed.
tl::unexpected<PlatformError> av_fail(int err, const char* what) {
  return pfail(code::fail, std::string(what) + ": " + av_text(err) + ".");
}

// FFmpeg's free functions take the address of the pointer so that they can null it. Here they null
// only the deleter's own copy, which is enough because the unique_ptr is giving up its pointer
// anyway.
struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// One encoded packet with its own copy of the bytes, so the AVPacket it came from can be reused at
// once. Time and duration are in 100 ns ticks.
struct Packet {
  Bytes bytes;
  std::int64_t time = 0;
  std::int64_t duration = 0;
  bool key = false;
};

// Hands the ready packet to the caller's output sample.
PStatus fill_output(std::deque<Packet>& ready, std::span<OutputDataBuffer> buffers) {
  // An empty queue is reported before the stream and sample are looked at. need_more_input is the
  // normal end of a round of process_output calls: it tells the caller to feed another sample or,
  // after a drain, that nothing is left.
  if (buffers.size() != 1) return pfail(code::invalid_arg);
  if (ready.empty()) return pfail(code::need_more_input);
  OutputDataBuffer& out = buffers[0];
  if (out.stream_id != 0) return pfail(code::invalid_stream_number);
  if (!out.sample || out.sample->buffers().empty()) return pfail(code::pointer);
  Packet& p = ready.front();
  // The bytes go into the first buffer of the caller's own sample. If that fails, the packet is
  // still at the front of the queue, because pop_front comes last, and a later call can fetch it.
  if (auto r = out.sample->buffers().front()->assign(p.bytes); !r) return r;
  out.sample->set_time(p.time);
  if (p.duration > 0) out.sample->set_duration(p.duration);
  (void)out.sample->attributes().set_u32(attr::clean_point, p.key ? 1 : 0);
  out.status = 0;
  ready.pop_front();
  return {};
}

// Frees the media buffer that an AVFrame borrowed.
void release_borrowed(void* opaque, std::uint8_t*) { delete static_cast<BufferPtr*>(opaque); }

// --------------------------------------------------------------------------
// Video: libx264 / libx265

class VideoEncoderTransform final : public OneStreamTransform, public CodecApi {
 public:
  // hevc_ is worked out once from the subtype and then picks the codec, the pixel format, the
  // options and the way frames are handed over.
  explicit VideoEncoderTransform(Guid subtype) : subtype_(subtype), hevc_(subtype == guid::hevc) {}

  Attributes* attributes() override { return &attributes_; }
  CodecApi* codec_api() override { return this; }
  // Frees the codec only. Packets already in ready_ are separate copies and can still be fetched.
  bool shutdown() override {
    ctx_.reset();
    return true;
  }

  // Width sits in the high half of the packed frame size and height in the low half. Both must be
  // even, since 4:2:0 chroma has one sample for two pixels in each direction, and lie between 16
  // and 16384.
  PStatus set_output_type(std::uint32_t stream, const MediaType& type) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    auto major = type.get_guid(attr::major_type);
    if (!major || !(*major == guid::video) || !(type.subtype_or_none() == subtype_)) {
      return pfail(code::invalid_media_type);
    }
    auto size = type.get_u64(attr::frame_size);
    if (!size) return pfail(code::invalid_media_type);
    const std::uint32_t w = high32(*size), h = low32(*size);
    if (w < 16 || h < 16 || w % 2 || h % 2 || w > 16384 || h > 16384) return pfail(code::invalid_media_type);
    // An open codec context has a fixed frame size, so another size is refused from then on.
    if (ctx_ && (w != width_ || h != height_)) return pfail(code::invalid_media_type);
    // An input type agreed for the old size no longer fits. Dropping it makes process_input answer
    // type_not_set until a matching one is set.
    if (input_ && (w != width_ || h != height_)) input_.reset();
    width_ = w;
    height_ = h;
    output_ = type;
    return {};
  }

  // The input must be NV12 with exactly the output's size, because nothing here scales or converts
  // formats. That is why the output type has to come first.
  PStatus set_input_type(std::uint32_t stream, const MediaType& type) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_) return pfail(code::type_not_set);
    auto major = type.get_guid(attr::major_type);
    auto size = type.get_u64(attr::frame_size);
    if (!major || !(*major == guid::video) || !(type.subtype_or_none() == guid::nv12) || !size ||
        high32(*size) != width_ || low32(*size) != height_) {
      return pfail(code::invalid_media_type);
    }
    input_ = type;
    return {};
  }

  // Offers a single type, derived from the output type. The frame rate is included only when the
  // output type has one.
  PResult<MediaType> input_available_type(std::uint32_t stream, std::uint32_t index) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_) return pfail(code::type_not_set);
    if (index > 0) return pfail(code::no_more_types);
    MediaType t;
    (void)t.set_guid(attr::major_type, guid::video);
    (void)t.set_guid(attr::subtype, guid::nv12);
    (void)t.set_u64(attr::frame_size, pack2(width_, height_));
    if (auto rate = output_->get_u64(attr::frame_rate)) (void)t.set_u64(attr::frame_rate, *rate);
    return t;
  }

  // Before an output type is set this names just the major type and the codec. The caller has to
  // add at least a frame size before set_output_type accepts it.
  PResult<MediaType> output_available_type(std::uint32_t stream, std::uint32_t index) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (index > 0) return pfail(code::no_more_types);
    if (output_) return *output_;
    MediaType t;
    (void)t.set_guid(attr::major_type, guid::video);
    (void)t.set_guid(attr::subtype, subtype_);
    return t;
  }

  // For 1920 by 1080 the size is 3,110,400 bytes for the NV12 frame plus 1,048,576 of headroom,
  // 4,158,976 in total.
  PResult<OutputStreamInfo> output_stream_info(std::uint32_t stream) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_) return pfail(code::type_not_set);
    // Room for the largest access unit an encoder gives at any sane rate: a
    // raw frame plus headroom for headers and SEI.
    const std::uint64_t size = std::uint64_t{width_} * height_ * 3 / 2 + (1u << 20);
    // The 16384 limit on each side keeps this cast lossless: the largest frame gives 403,701,760
    // bytes, well inside 32 bits.
    return OutputStreamInfo{0, static_cast<std::uint32_t>(size), 0};
  }

  // Stores encoder settings for open(), which reads them once, so they have to be set before
  // streaming starts. The key-frame request is the exception: it applies to the next input frame.
  PStatus set_value(Key property, const PropValue& value) override {
    const std::uint64_t v = value.value;
    if (property == codecapi::rate_control_mode) {
      if (v != rate_mode::unconstrained_vbr && v != rate_mode::quality && v != rate_mode::cbr) {
        return pfail(code::invalid_arg);
      }
      rate_mode_ = static_cast<std::uint32_t>(v);
    } else if (property == codecapi::quality) {
      if (v > 100) return pfail(code::invalid_arg);
      quality_ = static_cast<std::uint32_t>(v);
    } else if (property == codecapi::mean_bit_rate) {
      // Zero is refused because a stored 0 means that no rate was set, which makes open() fall
      // back to the output type's bit rate.
      if (v == 0) return pfail(code::invalid_arg);
      mean_bit_rate_ = v;
    } else if (property == codecapi::gop_size) {
      gop_ = static_cast<std::uint32_t>(v);
    } else if (property == codecapi::b_picture_count) {
      b_frames_ = static_cast<std::uint32_t>(v);
    } else if (property == codecapi::low_latency_mode) {
      low_latency_ = v != 0;
    } else if (property == codecapi::force_key_frame) {
      // A request stays pending until process_input takes it. Setting 0 does not cancel it.
      if (v != 0) force_key_ = true;
    } else {
      return pfail(code::not_implemented);
    }
    return {};
  }

  // Both start messages open the codec. open() returns at once when that is already done, so
  // getting the two in a row does no harm.
  PStatus process_message(Message message) override {
    switch (message) {
      case Message::NotifyBeginStreaming:
      case Message::NotifyStartOfStream:
        if (!input_ || !output_) return pfail(code::type_not_set);
        return open();
      case Message::CommandDrain:
        // Without a codec there is nothing to drain, and a second drain must not send the
        // end-of-stream frame again.
        if (!ctx_ || draining_) return {};
        draining_ = true;
        // A null frame tells FFmpeg that no more input follows, so it releases the frames it was
        // holding back for threading or reordering. receive_all() then queues them, and the caller
        // takes them one at a time.
        if (int err = avcodec_send_frame(ctx_.get(), nullptr); err < 0 && err != AVERROR_EOF) {
          return av_fail(err, "draining the encoder");
        }
        return receive_all();
      case Message::CommandFlush:
        ready_.clear();
        return {};
      case Message::NotifyEndOfStream:
      case Message::NotifyEndStreaming:
        return {};
    }
    return {};
  }

  PStatus process_input(std::uint32_t stream, const SamplePtr& sample) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!sample) return pfail(code::pointer);
    if (!input_ || !output_) return pfail(code::type_not_set);
    // Opens the codec here if no start message did. This must come before the time is worked out,
    // since open() sets the frame rate and resets next_pts_.
    if (auto r = open(); !r) return r;
    // The caller has to empty the queue first, which keeps it from growing without limit. After a
    // drain no more frames are taken.
    if (draining_ || !ready_.empty()) return pfail(code::not_accepting);
    auto buffer = sample->contiguous_buffer();
    if (!buffer) return tl::unexpected(buffer.error());
    // The frame is expected without row padding: width times height bytes of luma, then half as
    // many of interleaved chroma. A larger buffer is accepted and the extra bytes are ignored.
    const std::size_t frame_bytes = std::size_t{width_} * height_ * 3 / 2;
    if ((*buffer)->bytes.size() < frame_bytes) return pfail(code::invalid_arg);
    auto time = sample->time();
    // A sample without a time follows on from the previous one. At 30 frames per second, a frame
    // at 0 is followed by one at 333,333 ticks.
    Job job{*buffer, time ? *time : next_pts_, force_key_};
    next_pts_ = job.pts + frame_ticks();
    force_key_ = false;
    return encode(job);
  }

  PStatus process_output(std::uint32_t, std::span<OutputDataBuffer> buffers) override {
    return fill_output(ready_, buffers);
  }

 private:
  // Keeps the pixel buffer together with the time and key-frame request that belong to it.
  struct Job {
    BufferPtr buffer;
    std::int64_t pts = 0;
    bool key = false;
  };

  // The frame into the encoder, whatever is ready out of it.
  PStatus encode(const Job& job) {
    AVFrame* f = frame_.get();
    // The same AVFrame is used for each picture. Unreferencing it also resets its fields, so
    // format and size have to be set again each time.
    av_frame_unref(f);
    f->format = ctx_->pix_fmt;
    f->width = static_cast<int>(width_);
    f->height = static_cast<int>(height_);
    if (!hevc_) {
      // libx264 reads NV12 itself: lend it the sample's memory.
      auto* holder = new BufferPtr(job.buffer);
      f->buf[0] = av_buffer_create((*holder)->bytes.data(), static_cast<int>((*holder)->bytes.size()),
                                   release_borrowed, holder, AV_BUFFER_FLAG_READONLY);
      if (!f->buf[0]) {
        // No AVBufferRef was made, so release_borrowed will never run and the holder has to be
        // deleted here.
        delete holder;
        return pfail(code::out_of_memory);
      }
      f->data[0] = (*holder)->bytes.data();
      // The chroma plane starts right after the luma plane, and both have rows of width_ bytes,
      // since each chroma row holds width_ / 2 pairs.
      f->data[1] = f->data[0] + std::size_t{width_} * height_;
      f->linesize[0] = f->linesize[1] = static_cast<int>(width_);
    } else {
      // libx265 wants planar 4:2:0: split the interleaved chroma.
      if (int err = av_frame_get_buffer(f, 0); err < 0) return av_fail(err, "allocating a frame");
      const std::uint8_t* src = job.buffer->bytes.data();
      for (std::uint32_t y = 0; y < height_; ++y) {
        // Copied row by row because FFmpeg may pad its rows for alignment, so linesize can be
        // larger than the width.
        std::memcpy(f->data[0] + std::size_t(y) * f->linesize[0], src + std::size_t(y) * width_, width_);
      }
      const std::uint8_t* uv = src + std::size_t{width_} * height_;
      const std::uint32_t cw = width_ / 2;
      for (std::uint32_t y = 0; y < height_ / 2; ++y) {
        const std::uint8_t* row = uv + std::size_t(y) * width_;
        std::uint8_t* u = f->data[1] + std::size_t(y) * f->linesize[1];
        std::uint8_t* v = f->data[2] + std::size_t(y) * f->linesize[2];
        // Each pair is a U byte followed by a V byte: 10 20 11 21 becomes 10 11 in the U plane and
        // 20 21 in the V plane.
        for (std::uint32_t x = 0; x < cw; ++x) {
          u[x] = row[2 * x];
          v[x] = row[2 * x + 1];
        }
      }
    }
    f->pts = job.pts;
    f->pict_type = job.key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const int err = avcodec_send_frame(ctx_.get(), f);
    // Drops only this side's reference. The encoder took its own in avcodec_send_frame if it still
    // needs the picture.
    av_frame_unref(f);
    if (err == AVERROR(EAGAIN)) return pfail(code::not_accepting);
    if (err < 0) return av_fail(err, "encoding a frame");
    return receive_all();
  }

 private:
  // Length of one frame in ticks, rounded down: 30000/1001 frames per second gives 10,000,000 *
  // 1001 / 30000 = 333,666. It spaces frames that have no time and fills in missing packet
  // durations.
  std::int64_t frame_ticks() const {
    return fps_num_ > 0 ? kTicksPerSecond * fps_den_ / fps_num_ : kTicksPerSecond / 30;
  }

  // Builds and opens the codec from the stored types and settings. The context stays in a local
  // until avcodec_open2 succeeds, so after a failure ctx_ is still empty and the next call tries
  // again.
  PStatus open() {
    if (ctx_) return {};
    const AVCodec* codec = avcodec_find_encoder_by_name(hevc_ ? "libx265" : "libx264");
    if (!codec) return pfail(code::not_implemented, hevc_ ? "libx265 is not available." : "libx264 is not available.");
    ContextPtr ctx(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!ctx || !frame_ || !packet_) return pfail(code::out_of_memory);

    ctx->width = static_cast<int>(width_);
    ctx->height = static_cast<int>(height_);
    ctx->pix_fmt = hevc_ ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    ctx->time_base = AVRational{1, static_cast<int>(kTicksPerSecond)};
    // A rate with a zero in either half is ignored, so the 30/1 default stays and frame_ticks()
    // cannot divide by zero.
    if (auto rate = output_->get_u64(attr::frame_rate); rate && high32(*rate) > 0 && low32(*rate) > 0) {
      fps_num_ = high32(*rate);
      fps_den_ = low32(*rate);
    }
    ctx->framerate = AVRational{static_cast<int>(fps_num_), static_cast<int>(fps_den_)};
    // The default of 0 turns B-frames off. With B-frames, packets come out in decoding order, so
    // their presentation times need not rise steadily.
    ctx->max_b_frames = static_cast<int>(b_frames_);
    // Either the codec property or the transform attribute is enough to ask for low latency.
    const bool low_latency = low_latency_ || attributes_.get_u32(attr::low_latency).value_or(0) != 0;
    // Live encoding takes the cores there are; an export the same number
    // of frame threads on every machine.
    ctx->thread_count = low_latency ? 0 : kExportFrameThreads;
    if (gop_ > 0) ctx->gop_size = static_cast<int>(gop_);

    // Colour description from the output type (the encoder writes it into the
    // stream's VUI).
    if (auto r = output_->get_u32(attr::nominal_range)) ctx->color_range = *r == 1 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Values other than 1 and 4 become the BT.601 matrix. If the attribute is missing, the matrix
    // stays unspecified.
    if (auto m = output_->get_u32(attr::yuv_matrix)) {
      ctx->colorspace = *m == 1 ? AVCOL_SPC_BT709 : *m == 4 ? AVCOL_SPC_BT2020_NCL : AVCOL_SPC_BT470BG;
    }
    // Only the BT.709 values of primaries and transfer are passed on. Others leave the field
    // unspecified, so the stream makes no claim about them.
    if (auto p = output_->get_u32(attr::video_primaries); p && *p == 2) ctx->color_primaries = AVCOL_PRI_BT709;
    if (auto t = output_->get_u32(attr::transfer_function); t && *t == 5) ctx->color_trc = AVCOL_TRC_BT709;

    void* priv = ctx->priv_data;
    // These options belong to the codec's private data and are read by avcodec_open2, so they must
    // be set before it.
    av_opt_set(priv, "preset", hevc_ ? kX265Preset : kX264Preset, 0);
    if (low_latency) av_opt_set(priv, "tune", kLowLatencyTune, 0);
    av_opt_set_int(priv, "forced-idr", 1, 0);
    if (auto profile = output_->get_u32(attr::mpeg2_profile)) {
      // The number is the profile_idc of the codec's own standard, so the same value is looked up
      // separately for HEVC and H.264. An unlisted value leaves the profile to the encoder.
      const char* name = nullptr;
      if (hevc_) {
        name = *profile == 1 ? "main" : nullptr;
      } else {
        name = *profile == 100 ? "high" : *profile == 77 ? "main" : *profile == 66 ? "baseline" : nullptr;
      }
      if (name) av_opt_set(priv, "profile", name, 0);
    }
    // Key frames come where they are asked for and at the key-frame
    // interval, never at the encoder's own scene cuts: recordings are cut
    // into segments at them.
    if (hevc_) {
      std::string params = "log-level=error:scenecut=0";
      if (!low_latency) params += ":frame-threads=" + std::to_string(kExportHevcFrameThreads);
      av_opt_set(priv, "x265-params", params.c_str(), 0);
    } else {
      av_opt_set(priv, "x264-params", "scenecut=0", 0);
    }

    // Quality mode fixes the CRF and sets no bit rate. The other modes take the mean bit rate
    // property, then the output type's average, then 2,000,000 bits per second.
    if (rate_mode_ == rate_mode::quality) {
      av_opt_set_double(priv, "crf", quality_to_crf(quality_), 0);
    } else {
      std::uint64_t rate = mean_bit_rate_;
      if (rate == 0) rate = output_->get_u32(attr::avg_bitrate).value_or(0);
      if (rate == 0) rate = 2'000'000;
      ctx->bit_rate = static_cast<std::int64_t>(rate);
      // Constant bit rate caps the peak at the mean, over a buffer of one second: at 8,000,000
      // bits per second it holds 8,000,000 bits. The 2^30 ceiling keeps the value inside an int.
      if (rate_mode_ == rate_mode::cbr) {
        ctx->rc_max_rate = ctx->bit_rate;
        ctx->rc_buffer_size = static_cast<int>(std::min<std::uint64_t>(rate, 1u << 30));
      }
    }

    if (int err = avcodec_open2(ctx.get(), codec, nullptr); err < 0) return av_fail(err, "opening the encoder");
    ctx_ = std::move(ctx);
    next_pts_ = 0;
    return {};
  }

  // Moves finished packets into ready_ until FFmpeg has none left. EAGAIN means it wants more
  // input and AVERROR_EOF that a drain is complete; both are normal ends. One frame may yield no
  // packet, or several.
  PStatus receive_all() {
    for (;;) {
      const int err = avcodec_receive_packet(ctx_.get(), packet_.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return {};
      if (err < 0) return av_fail(err, "taking an encoded frame");
      Packet p;
      p.bytes.assign(packet_->data, packet_->data + packet_->size);
      p.time = packet_->pts == AV_NOPTS_VALUE ? 0 : packet_->pts;
      p.duration = packet_->duration > 0 ? packet_->duration : frame_ticks();
      p.key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
      // Has to follow the copy above, since it frees the data that packet_ points to.
      av_packet_unref(packet_.get());
      ready_.push_back(std::move(p));
    }
  }

  Guid subtype_;
  bool hevc_;
  Attributes attributes_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t fps_num_ = 30;
  std::uint32_t fps_den_ = 1;

  std::uint32_t rate_mode_ = rate_mode::unconstrained_vbr;
  std::uint32_t quality_ = 70;
  // Bits per second; 0 means not set.
  std::uint64_t mean_bit_rate_ = 0;
  // Zero leaves FFmpeg's default key-frame interval in place.
  std::uint32_t gop_ = 0;
  std::uint32_t b_frames_ = 0;
  bool low_latency_ = false;
  bool force_key_ = false;

  ContextPtr ctx_;
  FramePtr frame_;
  PacketPtr packet_;
  // Packets waiting for process_output, in the order the encoder gave them.
  std::deque<Packet> ready_;
  std::int64_t next_pts_ = 0;
  bool draining_ = false;
};

// --------------------------------------------------------------------------
// Audio: FFmpeg's AAC-LC encoder

constexpr std::uint32_t kAacAllowedBytesPerSecond[] = {12000, 16000, 20000, 24000};

// Collects interleaved 16-bit PCM until a full codec frame is there, converts it to planar float
// and encodes it. Unlike the video encoder, it opens its codec while the output type is being set.
class AacEncoderTransform final : public OneStreamTransform {
 public:
  Attributes* attributes() override { return &attributes_; }
  bool shutdown() override {
    ctx_.reset();
    return true;
  }

  // The codec is opened here because the stored output type must carry the AudioSpecificConfig,
  // which exists only after opening. The members describing the format change only once that has
  // worked, so a refused format leaves the previous one in force.
  PStatus set_output_type(std::uint32_t stream, const MediaType& type) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    auto major = type.get_guid(attr::major_type);
    if (!major || !(*major == guid::audio) || !(type.subtype_or_none() == guid::aac)) {
      return pfail(code::invalid_media_type);
    }
    auto rate = type.get_u32(attr::audio_samples_per_second);
    auto channels = type.get_u32(attr::audio_num_channels);
    auto bytes_per_second = type.get_u32(attr::audio_avg_bytes_per_second);
    if (!rate || !channels || !bytes_per_second || *rate == 0 || *channels == 0 || *channels > 8) {
      return pfail(code::invalid_media_type);
    }
    // Sample size and payload type are optional. They are checked only when present, against the
    // one value supported.
    if (auto bits = type.get_u32(attr::audio_bits_per_sample); bits && *bits != 16) {
      return pfail(code::invalid_media_type);
    }
    if (auto payload = type.get_u32(attr::aac_payload_type); payload && *payload != 0) {
      return pfail(code::invalid_media_type);
    }
    if (std::find(std::begin(kAacAllowedBytesPerSecond), std::end(kAacAllowedBytesPerSecond), *bytes_per_second) ==
        std::end(kAacAllowedBytesPerSecond)) {
      return pfail(code::invalid_media_type);
    }

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return pfail(code::not_implemented, "The AAC encoder is not available.");
    ContextPtr ctx(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!ctx || !frame_ || !packet_) return pfail(code::out_of_memory);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = static_cast<int>(*rate);
    av_channel_layout_default(&ctx->ch_layout, static_cast<int>(*channels));
    // The type counts bytes and FFmpeg counts bits: 24000 bytes per second become 192,000 bits per
    // second.
    ctx->bit_rate = std::int64_t{*bytes_per_second} * 8;
    ctx->time_base = AVRational{1, static_cast<int>(*rate)};
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the AudioSpecificConfig as extradata
    av_opt_set(ctx->priv_data, "aac_coder", "fast", 0);
    if (int err = avcodec_open2(ctx.get(), codec, nullptr); err < 0) {
      return pfail(code::invalid_media_type, "The AAC encoder refused the format: " + av_text(err) + ".");
    }

    // The output type carries the wave-info header (payload type and profile
    // level, 12 bytes) followed by the AudioSpecificConfig.
    MediaType current = type;
    // The payload type in the first two bytes stays 0, in line with the check above. The profile
    // level follows in little-endian order, so the default 0x29 is stored as 0x29, 0x00.
    Bytes user_data(12, 0);
    const std::uint32_t profile = type.get_u32(attr::aac_profile_level).value_or(0x29);
    user_data[2] = static_cast<std::uint8_t>(profile & 0xFF);
    user_data[3] = static_cast<std::uint8_t>(profile >> 8);
    user_data.insert(user_data.end(), ctx->extradata, ctx->extradata + ctx->extradata_size);
    (void)current.set_blob(attr::user_data, user_data);

    ctx_ = std::move(ctx);
    output_ = std::move(current);
    rate_ = *rate;
    channels_ = *channels;
    // The old input type may have another rate or channel count, so the caller must set the input
    // again after each change of output.
    input_.reset();
    return {};
  }

  // Rate and channel count must equal the output's, as nothing here resamples or mixes.
  PStatus set_input_type(std::uint32_t stream, const MediaType& type) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_) return pfail(code::type_not_set);
    auto major = type.get_guid(attr::major_type);
    if (!major || !(*major == guid::audio) || !(type.subtype_or_none() == guid::pcm) ||
        type.get_u32(attr::audio_bits_per_sample).value_or(0) != 16 ||
        type.get_u32(attr::audio_samples_per_second).value_or(0) != rate_ ||
        type.get_u32(attr::audio_num_channels).value_or(0) != channels_) {
      return pfail(code::invalid_media_type);
    }
    // One PCM frame is two bytes per channel, so stereo needs an alignment of 4. A missing value
    // is accepted.
    if (auto align = type.get_u32(attr::audio_block_alignment); align && *align != channels_ * 2) {
      return pfail(code::invalid_media_type);
    }
    input_ = type;
    return {};
  }

  // Describes the one PCM layout that set_input_type accepts. At 48000 Hz in stereo that is 4
  // bytes per frame and 192,000 bytes per second.
  PResult<MediaType> input_available_type(std::uint32_t stream, std::uint32_t index) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_) return pfail(code::type_not_set);
    if (index > 0) return pfail(code::no_more_types);
    MediaType t;
    (void)t.set_guid(attr::major_type, guid::audio);
    (void)t.set_guid(attr::subtype, guid::pcm);
    (void)t.set_u32(attr::audio_bits_per_sample, 16);
    (void)t.set_u32(attr::audio_samples_per_second, rate_);
    (void)t.set_u32(attr::audio_num_channels, channels_);
    (void)t.set_u32(attr::audio_block_alignment, channels_ * 2);
    (void)t.set_u32(attr::audio_avg_bytes_per_second, rate_ * channels_ * 2);
    return t;
  }

  PResult<MediaType> output_available_type(std::uint32_t stream, std::uint32_t index) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (index > 0) return pfail(code::no_more_types);
    if (output_) return *output_;
    MediaType t;
    (void)t.set_guid(attr::major_type, guid::audio);
    (void)t.set_guid(attr::subtype, guid::aac);
    return t;
  }

  // 6144 bits are 768 bytes, so a stereo stream needs room for 1536 bytes.
  PResult<OutputStreamInfo> output_stream_info(std::uint32_t stream) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_) return pfail(code::type_not_set);
    // An AAC access unit holds at most 6144 bits per channel.
    return OutputStreamInfo{0, 768 * channels_, 0};
  }

  PStatus process_message(Message message) override {
    switch (message) {
      case Message::NotifyBeginStreaming:
      case Message::NotifyStartOfStream:
        if (!input_ || !output_) return pfail(code::type_not_set);
        return {};
      case Message::CommandDrain: {
        if (!ctx_ || draining_) return {};
        draining_ = true;
        // process_input leaves less than one codec frame behind. With 1024 samples to a frame,
        // 2500 stereo frames are encoded as two full ones, and the last 452 go out here as a short
        // frame. This must come before the null frame, after which the codec takes no more audio.
        const std::size_t left = pending_.size() / channels_;
        if (left > 0) {
          if (auto r = encode_frames(left); !r) return r;
        }
        if (int err = avcodec_send_frame(ctx_.get(), nullptr); err < 0 && err != AVERROR_EOF) {
          return av_fail(err, "draining the AAC encoder");
        }
        return receive_all();
      }
      case Message::CommandFlush:
        pending_.clear();
        ready_.clear();
        return {};
      case Message::NotifyEndOfStream:
      case Message::NotifyEndStreaming:
        return {};
    }
    return {};
  }

  PStatus process_input(std::uint32_t stream, const SamplePtr& sample) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!sample) return pfail(code::pointer);
    if (!input_ || !output_) return pfail(code::type_not_set);
    // One input sample can complete several codec frames, so the queue may hold several packets
    // that have to be fetched before the next sample.
    if (draining_ || !ready_.empty()) return pfail(code::not_accepting);
    auto buffer = sample->contiguous_buffer();
    if (!buffer) return tl::unexpected(buffer.error());
    const Bytes& pcm = (*buffer)->bytes;
    const std::size_t values = pcm.size() / 2;
    // New values go behind what the last call left over, so input samples need not line up with
    // codec frames.
    const std::size_t first = pending_.size();
    pending_.resize(first + values);
    for (std::size_t i = 0; i < values; ++i) {
      // Joins two little-endian bytes and then reads them as signed: 0x00, 0x80 becomes 0x8000,
      // which is -32768.
      const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
      pending_[first + i] = s;
    }
    const std::size_t frame = static_cast<std::size_t>(ctx_->frame_size);
    // pending_ counts single values, so dividing by the channel count gives whole PCM frames. What
    // is left after the loop waits for the next sample or the drain.
    while (pending_.size() / channels_ >= frame) {
      if (auto r = encode_frames(frame); !r) return r;
    }
    return {};
  }

  PStatus process_output(std::uint32_t, std::span<OutputDataBuffer> buffers) override {
    return fill_output(ready_, buffers);
  }

 private:
  // Encodes the first `frames` frames of the pending PCM.
  PStatus encode_frames(std::size_t frames) {
    // The caller makes sure that pending_ holds at least this many frames, since the loop below
    // reads them without checking.
    AVFrame* f = frame_.get();
    av_frame_unref(f);
    f->format = AV_SAMPLE_FMT_FLTP;
    f->nb_samples = static_cast<int>(frames);
    f->sample_rate = ctx_->sample_rate;
    if (int err = av_channel_layout_copy(&f->ch_layout, &ctx_->ch_layout); err < 0) return av_fail(err, "audio");
    if (int err = av_frame_get_buffer(f, 0); err < 0) return av_fail(err, "allocating an audio frame");
    for (std::uint32_t c = 0; c < channels_; ++c) {
      auto* plane = reinterpret_cast<float*>(f->data[c]);
      // Picks one channel out of the interleaved data and scales it to the range from -1 to just
      // under 1. In stereo, frame 3 of channel 1 is value 7, and -16384 becomes -0.5.
      for (std::size_t i = 0; i < frames; ++i) plane[i] = static_cast<float>(pending_[i * channels_ + c]) / 32768.0f;
    }
    // The time base is one sample, so the running count of frames sent is the timestamp. Output
    // times therefore start at 0 and do not follow the times of the input samples.
    f->pts = static_cast<std::int64_t>(frames_sent_);
    frames_sent_ += frames;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * channels_));
    const int err = avcodec_send_frame(ctx_.get(), f);
    av_frame_unref(f);
    if (err < 0) return av_fail(err, "encoding audio");
    return receive_all();
  }

  PStatus receive_all() {
    for (;;) {
      const int err = avcodec_receive_packet(ctx_.get(), packet_.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return {};
      if (err < 0) return av_fail(err, "taking encoded audio");
      Packet p;
      p.bytes.assign(packet_->data, packet_->data + packet_->size);
      // The encoder's first packet carries priming samples and has a negative time, which is
      // raised to 0 here.
      const std::int64_t pts = packet_->pts == AV_NOPTS_VALUE ? 0 : std::max<std::int64_t>(packet_->pts, 0);
      // Converts samples to ticks, rounding down: at 48000 Hz, sample 1024 lies at 213,333.
      p.time = pts * kTicksPerSecond / rate_;
      p.duration = std::int64_t{packet_->duration > 0 ? packet_->duration : ctx_->frame_size} * kTicksPerSecond / rate_;
      // AAC packets do not come as key and delta frames, so each one is marked as a clean point.
      p.key = true;
      av_packet_unref(packet_.get());
      ready_.push_back(std::move(p));
    }
  }

  Attributes attributes_;
  std::uint32_t rate_ = 0;
  // Starts at 1, not 0, because it is used as a divisor.
  std::uint32_t channels_ = 1;
  ContextPtr ctx_;
  FramePtr frame_;
  PacketPtr packet_;
  // Interleaved PCM not yet encoded.
  std::vector<std::int16_t> pending_;
  // Counts PCM frames per channel, not single values.
  std::uint64_t frames_sent_ = 0;
  std::deque<Packet> ready_;
  bool draining_ = false;
};

Attributes named(std::u16string name) {
  Attributes a;
  (void)a.set_string(attr::friendly_name, std::move(name));
  return a;
}

}  // namespace

// Looks the codec up here so that a build of FFmpeg without it is reported on creation, not when
// streaming starts. Subtypes other than H.264 and HEVC are refused.
PResult<std::unique_ptr<Transform>> make_ffmpeg_video_encoder(Guid codec_subtype) {
  if (!(codec_subtype == guid::h264) && !(codec_subtype == guid::hevc)) return pfail(code::invalid_arg);
  const bool hevc = codec_subtype == guid::hevc;
  if (!avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264")) {
    return pfail(code::not_implemented, hevc ? "libx265 is not available." : "libx264 is not available.");
  }
  return std::unique_ptr<Transform>(std::make_unique<VideoEncoderTransform>(codec_subtype));
}

PResult<std::unique_ptr<Transform>> make_ffmpeg_aac_encoder() {
  if (!avcodec_find_encoder(AV_CODEC_ID_AAC)) return pfail(code::not_implemented, "The AAC encoder is not available.");
  return std::unique_ptr<Transform>(std::make_unique<AacEncoderTransform>());
}

// Lists the three encoders with their input and output formats, without checking whether FFmpeg
// has them. A missing codec shows up as not_implemented when the inner function is called to
// create the encoder.
std::vector<Registration> ffmpeg_encoder_registrations() {
  std::vector<Registration> list;
  list.push_back(Registration{guid::video_encoder, enum_flags::sync, {{guid::video, guid::nv12}}, {{guid::video, guid::h264}},
                              [] {
                                return std::make_shared<FactoryActivate>(
                                    named(u"H.264 encoder (libx264)"),
                                    [] { return make_ffmpeg_video_encoder(guid::h264); });
                              }});
  list.push_back(Registration{guid::video_encoder, enum_flags::sync, {{guid::video, guid::nv12}}, {{guid::video, guid::hevc}},
                              [] {
                                return std::make_shared<FactoryActivate>(
                                    named(u"HEVC encoder (libx265)"),
                                    [] { return make_ffmpeg_video_encoder(guid::hevc); });
                              }});
  list.push_back(Registration{guid::audio_encoder, enum_flags::sync, {{guid::audio, guid::pcm}}, {{guid::audio, guid::aac}},
                              [] {
                                return std::make_shared<FactoryActivate>(named(u"AAC audio encoder"),
                                                                         [] { return make_ffmpeg_aac_encoder(); });
                              }});
  return list;
}

}  // namespace palvoro::platform::media
