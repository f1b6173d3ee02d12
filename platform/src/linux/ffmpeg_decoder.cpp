#include "platform/src/media/ffmpeg_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "base/src/held_frames.h"

// Returns the error of a failed platform status from the enclosing function.
#define PV_TRY_OPEN(expr)                             \
  do {                                                \
    auto pv_r_ = (expr);                              \
    if (!pv_r_) return tl::unexpected(pv_r_.error()); \
  } while (0)

namespace palvoro::platform::media {
namespace {

constexpr std::string_view kTooLarge = "The picture is larger than this system decodes.";
constexpr std::string_view kClaimsTooMuch = "The file claims more than this system reads.";

// No single FFmpeg allocation may exceed this: the largest picture we decode
// (8192 × 8192 BGRA) fits with room, while a demuxer sizing a table by a
// hostile count is refused instead of taking gigabytes. The cap is
// process-wide and set before the first file is opened.
constexpr std::size_t kMaxAllocation = std::size_t{512} << 20;

void cap_allocations() {
  static std::once_flag once;
  std::call_once(once, [] { av_max_alloc(kMaxAllocation); });
}

uint32_t even_up(int v) { return static_cast<uint32_t>(v < 0 ? 0 : v + (v & 1)); }

bool picture_fits(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  if (static_cast<uint32_t>(w) > kMaxPictureSide || static_cast<uint32_t>(h) > kMaxPictureSide) return false;
  return static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= kMaxPictureArea;
}

PlatformError av_failure(int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  if (rc == AVERROR(ENOMEM)) return PlatformError(code::out_of_memory);
  if (rc == AVERROR(ENOENT)) return PlatformError(0x80070002, text);  // file not found
  if (rc == AVERROR(EACCES)) return PlatformError(0x80070005, text);  // access denied
  return PlatformError(code::fail, text);
}

// Frees an FFmpeg object through a pointer to its pointer.
template <class T, void (*Free)(T**)>
struct AvPtr {
  T* p = nullptr;
  AvPtr() = default;
  explicit AvPtr(T* q) : p(q) {}
  ~AvPtr() {
    if (p) Free(&p);
  }
  AvPtr(const AvPtr&) = delete;
  AvPtr& operator=(const AvPtr&) = delete;
  AvPtr(AvPtr&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  AvPtr& operator=(AvPtr&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
  void reset() {
    if (p) Free(&p);
  }
  explicit operator bool() const { return p != nullptr; }
};
using CodecPtr = AvPtr<AVCodecContext, avcodec_free_context>;
using FramePtr = AvPtr<AVFrame, av_frame_free>;
using PacketPtr = AvPtr<AVPacket, av_packet_free>;
using SwrPtr = AvPtr<SwrContext, swr_free>;

struct SwsPtr {
  SwsContext* p = nullptr;
  SwsPtr() = default;
  ~SwsPtr() { sws_freeContext(p); }
  SwsPtr(const SwsPtr&) = delete;
  SwsPtr& operator=(const SwsPtr&) = delete;
  SwsPtr(SwsPtr&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  SwsPtr& operator=(SwsPtr&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }
};

MediaType video_type_of(Guid subtype, uint32_t w, uint32_t h) {
  MediaType t;
  (void)t.set_guid(attr::major_type, guid::video);
  (void)t.set_guid(attr::subtype, subtype);
  (void)t.set_u64(attr::frame_size, pack2(w, h));
  return t;
}

// The picture as packed NV12 or P010 of even size: rows of `W` samples, the
// chroma plane right after `H` luma rows. An odd edge is padded with zeros.
// `out` is resized, keeping its old bytes where it already has the length:
// every byte is written here, so a buffer handed back for reuse costs no
// clearing. (The scaler's unscaled path copies the luma rows and interleaves
// the chroma with its own vector code: a plain loop is no faster.)
PStatus to_semi_planar(const AVFrame* f, bool ten_bit, SwsPtr& sws, uint32_t W, uint32_t H, Bytes& out) {
  const size_t b = ten_bit ? 2 : 1;
  const size_t row = static_cast<size_t>(W) * b;
  const size_t fw = static_cast<size_t>(f->width), fh = static_cast<size_t>(f->height);
  out.resize(row * H * 3 / 2);
  const auto dst_format = ten_bit ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12;
  sws.p = sws_getCachedContext(sws.p, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                               f->height, dst_format, SWS_POINT, nullptr, nullptr, nullptr);
  if (!sws.p) return pfail(code::unsupported_format, "This picture format cannot be converted.");
  uint8_t* dst[4] = {out.data(), out.data() + row * H, nullptr, nullptr};
  int strides[4] = {static_cast<int>(row), static_cast<int>(row), 0, 0};
  if (sws_scale(sws.p, f->data, f->linesize, 0, f->height, dst, strides) < 0) {
    return pfail(code::fail, "The picture could not be converted.");
  }
  // The padding the scaler does not write (or may copy from beyond the
  // decoder's rows): the last luma column of an odd width and the last luma
  // row of an odd height. The chroma plane already covers the even size.
  if (W > fw) {
    for (size_t y = 0; y < fh; ++y) std::memset(out.data() + y * row + fw * b, 0, row - fw * b);
  }
  if (H > fh) std::memset(out.data() + fh * row, 0, (H - fh) * row);
  return {};
}

// ---------------------------------------------------------------------------
// Decoder transform

class FfmpegVideoDecoder final : public OneStreamTransform {
 public:
  explicit FfmpegVideoDecoder(Guid codec) : codec_(codec) {
    (void)attributes_.set_u32(attr::low_latency, 0);
  }

  Attributes* attributes() override { return &attributes_; }

  PStatus set_input_type(std::uint32_t stream, const MediaType& type) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!(type.get_guid(attr::major_type).value_or(Guid{}) == guid::video) || !(type.subtype_or_none() == codec_)) {
      return pfail(code::invalid_media_type);
    }
    auto size = type.get_u64(attr::frame_size);
    if (!size || !picture_fits(static_cast<int>(high32(*size)), static_cast<int>(low32(*size)))) {
      return pfail(code::invalid_media_type);
    }
    if (!ctx_) {
      const AVCodec* c = avcodec_find_decoder(codec_ == guid::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
      if (!c) return pfail(code::not_implemented);
      CodecPtr ctx(avcodec_alloc_context3(c));
      if (!ctx) return pfail(code::out_of_memory);
      ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
      ctx->thread_type = FF_THREAD_SLICE;
      ctx->thread_count = 0;
      if (avcodec_open2(ctx.get(), c, nullptr) < 0) return pfail(code::fail, "The decoder did not open.");
      ctx_ = std::move(ctx);
      pkt_ = PacketPtr(av_packet_alloc());
      frame_ = FramePtr(av_frame_alloc());
      if (!pkt_ || !frame_) return pfail(code::out_of_memory);
    }
    input_ = type;
    width_ = even_up(static_cast<int>(high32(*size)));
    height_ = even_up(static_cast<int>(low32(*size)));
    output_.reset();
    return {};
  }

  PStatus set_output_type(std::uint32_t stream, const MediaType& type) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!input_) return pfail(code::type_not_set);
    const Guid sub = type.subtype_or_none();
    if (!(sub == guid::nv12) && !(sub == guid::p010)) return pfail(code::invalid_media_type);
    if (auto size = type.get_u64(attr::frame_size); size && *size != pack2(width_, height_)) {
      return pfail(code::invalid_media_type);
    }
    ten_bit_ = sub == guid::p010;
    output_ = video_type_of(sub, width_, height_);
    return {};
  }

  PResult<MediaType> input_available_type(std::uint32_t stream, std::uint32_t index) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (index > 0) return pfail(code::no_more_types);
    MediaType t;
    (void)t.set_guid(attr::major_type, guid::video);
    (void)t.set_guid(attr::subtype, codec_);
    return t;
  }

  PResult<MediaType> output_available_type(std::uint32_t stream, std::uint32_t index) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!input_) return pfail(code::type_not_set);
    if (index == 0) return video_type_of(guid::nv12, width_, height_);
    // Like the system's H.264 decoder, 8-bit only: a P010 picture of an
    // 8-bit stream would only cost a conversion and twice the bytes.
    if (index == 1 && codec_ == guid::hevc) return video_type_of(guid::p010, width_, height_);
    return pfail(code::no_more_types);
  }

  PResult<OutputStreamInfo> output_stream_info(std::uint32_t stream) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_) return pfail(code::type_not_set);
    OutputStreamInfo info;
    info.size = static_cast<uint32_t>(static_cast<uint64_t>(width_) * height_ * 3 / 2 * (ten_bit_ ? 2 : 1));
    return info;
  }

  PStatus process_message(Message m) override {
    switch (m) {
      case Message::CommandDrain:
        if (!ctx_) return pfail(code::type_not_set);
        if (!draining_) {
          draining_ = true;
          (void)avcodec_send_packet(ctx_.get(), nullptr);
        }
        return {};
      case Message::CommandFlush:
        if (ctx_) avcodec_flush_buffers(ctx_.get());
        held_.reset();
        draining_ = false;
        return {};
      default: return {};
    }
  }

  PStatus process_input(std::uint32_t stream, const SamplePtr& sample) override {
    if (stream != 0) return pfail(code::invalid_stream_number);
    if (!output_ || !ctx_) return pfail(code::type_not_set);
    if (draining_ || held_) return pfail(code::not_accepting);
    if (!sample) return pfail(code::pointer);
    auto buffer = sample->contiguous_buffer();
    if (!buffer) return tl::unexpected(buffer.error());
    const Bytes& bytes = (*buffer)->bytes;
    if (bytes.size() > static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return pfail(code::invalid_arg);
    av_packet_unref(pkt_.get());
    if (av_new_packet(pkt_.get(), static_cast<int>(bytes.size())) < 0) return pfail(code::out_of_memory);
    if (!bytes.empty()) std::memcpy(pkt_->data, bytes.data(), bytes.size());
    pkt_->pts = sample->has_time() ? *sample->time() : AV_NOPTS_VALUE;
    held_frames::hold_step("decode");  // a test hook, off unless set
    const int rc = avcodec_send_packet(ctx_.get(), pkt_.get());
    av_packet_unref(pkt_.get());
    if (rc == AVERROR(EAGAIN)) return pfail(code::not_accepting);
    // Damaged data is dropped the way a decoder conceals it; the pictures
    // that depend on it come out damaged or not at all.
    if (rc == AVERROR_INVALIDDATA) return {};
    if (rc < 0) return tl::unexpected(av_failure(rc));
    return {};
  }

  PStatus process_output(std::uint32_t, std::span<OutputDataBuffer> buffers) override {
    if (buffers.empty()) return pfail(code::invalid_arg);
    if (!output_ || !ctx_) return pfail(code::type_not_set);
    if (!held_) {
      const int rc = avcodec_receive_frame(ctx_.get(), frame_.get());
      if (rc == AVERROR(EAGAIN)) return pfail(code::need_more_input);
      if (rc == AVERROR_EOF) {
        // Drained: ready for a new stream, without its reference pictures.
        avcodec_flush_buffers(ctx_.get());
        draining_ = false;
        return pfail(code::need_more_input);
      }
      if (rc == AVERROR_INVALIDDATA) return pfail(code::need_more_input);
      if (rc < 0) return tl::unexpected(av_failure(rc));
      held_ = FramePtr(av_frame_clone(frame_.get()));
      av_frame_unref(frame_.get());
      if (!held_) return pfail(code::out_of_memory);
    }
    if (!picture_fits(held_->width, held_->height)) {
      held_.reset();
      return pfail(code::unsupported_format, std::string(kTooLarge));
    }
    const uint32_t w = even_up(held_->width), h = even_up(held_->height);
    if (w != width_ || h != height_) {
      // The caller negotiates the new size, then takes the picture.
      width_ = w;
      height_ = h;
      output_.reset();
      return pfail(code::stream_change);
    }
    OutputDataBuffer& slot = buffers[0];
    if (!slot.sample) {
      auto s = create_sample();
      if (!s) return tl::unexpected(s.error());
      slot.sample = *s;
    }
    BufferPtr buffer;
    if (slot.sample->buffers().empty()) {
      auto b = create_memory_buffer(static_cast<uint32_t>(static_cast<uint64_t>(w) * h * 3 / 2 * (ten_bit_ ? 2 : 1)));
      if (!b) return tl::unexpected(b.error());
      buffer = *b;
      slot.sample->add_buffer(buffer);
    } else {
      buffer = slot.sample->buffers().front();
    }
    // The picture is written straight into the caller's buffer, over
    // whatever bytes it brought along.
    const uint64_t length = uint64_t{w} * h * 3 / 2 * (ten_bit_ ? 2 : 1);
    if (length > buffer->max_length) {
      held_.reset();
      return pfail(code::buffer_too_small);
    }
    PStatus converted = to_semi_planar(held_.get(), ten_bit_, sws_, w, h, buffer->bytes);
    const int64_t pts = held_->best_effort_timestamp != AV_NOPTS_VALUE ? held_->best_effort_timestamp : held_->pts;
    const bool key = held_->key_frame != 0;
    held_.reset();
    if (!converted) {
      buffer->bytes.clear();
      return converted;
    }
    if (pts != AV_NOPTS_VALUE) slot.sample->set_time(pts);
    if (key) (void)slot.sample->attributes().set_u32(attr::clean_point, 1);
    slot.status = 0;
    return {};
  }

  bool shutdown() override {
    held_.reset();
    ctx_ = CodecPtr();
    return true;
  }

 private:
  Guid codec_;
  Attributes attributes_;
  CodecPtr ctx_;
  PacketPtr pkt_;
  FramePtr frame_;
  FramePtr held_;  // a picture waiting for the caller (after a stream change)
  SwsPtr sws_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool ten_bit_ = false;
  bool draining_ = false;
};

Registration decoder_registration(Guid codec, const char16_t* name) {
  Registration r;
  r.category = guid::video_decoder;
  r.kind = enum_flags::sync;
  r.inputs = {{guid::video, codec}};
  r.outputs = {{guid::video, guid::nv12}, {guid::video, guid::p010}};
  r.make = [codec, name]() -> ActivatePtr {
    Attributes a;
    (void)a.set_string(attr::friendly_name, name);
    return std::make_shared<FactoryActivate>(std::move(a), [codec] { return make_ffmpeg_video_decoder(codec); });
  };
  return r;
}

// ---------------------------------------------------------------------------
// File source reader

Guid audio_subtype_of(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_AAC: return guid::aac;
    case AV_CODEC_ID_MP3: return guid::mp3;
    case AV_CODEC_ID_PCM_F32LE: return guid::float_pcm;
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_U8: return guid::pcm;
    default: return Guid{"other audio"};
  }
}

Guid video_subtype_of(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264: return guid::h264;
    case AV_CODEC_ID_HEVC: return guid::hevc;
    case AV_CODEC_ID_MJPEG: return guid::mjpg;
    default: return Guid{"other video"};
  }
}

// The turn a picture needs to be shown upright, clockwise, in whole quarter
// turns at or below the stored angle.
uint32_t rotation_of(const AVStream* st) {
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!matrix) return 0;
  const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (!std::isfinite(ccw)) return 0;
  long deg = std::lround(-ccw) % 360;
  if (deg < 0) deg += 360;
  return static_cast<uint32_t>(deg - deg % 90);
}

std::optional<uint32_t> yuv_matrix_of(AVColorSpace cs) {
  switch (cs) {
    case AVCOL_SPC_BT709: return 1;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return 2;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return 4;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> range_of(AVColorRange r) {
  if (r == AVCOL_RANGE_JPEG) return 1;
  if (r == AVCOL_RANGE_MPEG) return 2;
  return std::nullopt;
}

class FileReader final : public SourceReader {
 public:
  ~FileReader() override {
    streams_.clear();
    if (fmt_) avformat_close_input(&fmt_);
  }

  PStatus open(const std::string& path) {
    cap_allocations();
    // The demuxer sizes its tables by what the file claims: probing, the
    // streams and the index kept for seeking are bounded here (at FFmpeg's
    // own defaults, written down so that they stay), single allocations by
    // the cap.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "5000000", 0);
    av_dict_set(&options, "formatprobesize", "1048576", 0);
    av_dict_set(&options, "analyzeduration", "5000000", 0);
    av_dict_set(&options, "max_streams", "64", 0);
    av_dict_set(&options, "max_index_size", "1048576", 0);
    AVFormatContext* ctx = nullptr;
    int rc = avformat_open_input(&ctx, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
      if (rc == AVERROR(ENOENT) || rc == AVERROR(EACCES)) return tl::unexpected(av_failure(rc));
      if (rc == AVERROR(ENOMEM)) return pfail(code::unsupported_format, std::string(kClaimsTooMuch));
      return pfail(code::unsupported_format);
    }
    fmt_ = ctx;
    rc = avformat_find_stream_info(fmt_, nullptr);
    if (rc == AVERROR(ENOMEM)) return pfail(code::unsupported_format, std::string(kClaimsTooMuch));
    if (rc < 0) return pfail(code::unsupported_format);
    pkt_ = PacketPtr(av_packet_alloc());
    frame_ = FramePtr(av_frame_alloc());
    if (!pkt_ || !frame_) return pfail(code::out_of_memory);
    streams_.resize(fmt_->nb_streams);
    bool video = false, audio = false;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
      const auto type = fmt_->streams[i]->codecpar->codec_type;
      // As a media source does: the first video and the first audio stream
      // are selected at first.
      if (type == AVMEDIA_TYPE_VIDEO && !video) streams_[i].selected = video = true;
      if (type == AVMEDIA_TYPE_AUDIO && !audio) streams_[i].selected = audio = true;
    }
    return {};
  }

  PResult<uint64_t> duration() override {
    if (fmt_->duration == AV_NOPTS_VALUE || fmt_->duration < 0) return pfail(code::attribute_not_found);
    return static_cast<uint64_t>(av_rescale(fmt_->duration, 10'000'000, AV_TIME_BASE));
  }

  PResult<MediaType> native_media_type(uint32_t stream, uint32_t index) override {
    auto s = resolve(stream);
    if (!s) return tl::unexpected(s.error());
    if (index > 0) return pfail(code::no_more_types);
    const AVStream* st = fmt_->streams[*s];
    const AVCodecParameters* par = st->codecpar;
    MediaType t;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      (void)t.set_guid(attr::major_type, guid::video);
      (void)t.set_guid(attr::subtype, video_subtype_of(par->codec_id));
      (void)t.set_u64(attr::frame_size, pack2(static_cast<uint32_t>(std::max(par->width, 0)),
                                              static_cast<uint32_t>(std::max(par->height, 0))));
      AVRational rate = st->avg_frame_rate;
      if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
      if (rate.num > 0 && rate.den > 0) {
        (void)t.set_u64(attr::frame_rate, pack2(static_cast<uint32_t>(rate.num), static_cast<uint32_t>(rate.den)));
      }
      if (uint32_t r = rotation_of(st)) (void)t.set_u32(attr::video_rotation, r);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      (void)t.set_guid(attr::major_type, guid::audio);
      (void)t.set_guid(attr::subtype, audio_subtype_of(par->codec_id));
      (void)t.set_u32(attr::audio_samples_per_second, static_cast<uint32_t>(std::max(par->sample_rate, 0)));
      (void)t.set_u32(attr::audio_num_channels, static_cast<uint32_t>(std::max(par->ch_layout.nb_channels, 0)));
    } else {
      (void)t.set_guid(attr::major_type, Guid{"other"});
    }
    return t;
  }

  PStatus set_stream_selection(uint32_t stream, bool selected) override {
    if (stream == reader_stream::all) {
      for (auto& s : streams_) s.selected = selected;
      return {};
    }
    auto s = resolve(stream);
    if (!s) return tl::unexpected(s.error());
    streams_[*s].selected = selected;
    return {};
  }

  PStatus set_current_media_type(uint32_t stream, const MediaType& type) override {
    auto s = resolve(stream);
    if (!s) return tl::unexpected(s.error());
    const AVCodecParameters* par = fmt_->streams[*s]->codecpar;
    Stream& st = streams_[*s];
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (!(type.subtype_or_none() == guid::nv12)) return pfail(code::invalid_media_type);
      if (!picture_fits(par->width, par->height)) return pfail(code::unsupported_format, std::string(kTooLarge));
      PV_TRY_OPEN(open_decoder(*s));
      st.current = video_type_of(guid::nv12, even_up(par->width), even_up(par->height));
      describe_picture(*st.current, par->width, par->height, par->color_space, par->color_range);
      st.width = par->width;
      st.height = par->height;
      st.color_space = par->color_space;
      st.color_range = par->color_range;
      return {};
    }
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (!(type.subtype_or_none() == guid::float_pcm)) return pfail(code::invalid_media_type);
      const uint32_t rate = type.get_u32(attr::audio_samples_per_second).value_or(static_cast<uint32_t>(par->sample_rate));
      const uint32_t channels = type.get_u32(attr::audio_num_channels).value_or(static_cast<uint32_t>(par->ch_layout.nb_channels));
      if (rate < 8000 || rate > 384000 || channels < 1 || channels > 8) return pfail(code::invalid_media_type);
      PV_TRY_OPEN(open_decoder(*s));
      st.out_rate = rate;
      st.out_channels = channels;
      st.swr = SwrPtr();
      MediaType t;
      (void)t.set_guid(attr::major_type, guid::audio);
      (void)t.set_guid(attr::subtype, guid::float_pcm);
      (void)t.set_u32(attr::audio_samples_per_second, rate);
      (void)t.set_u32(attr::audio_num_channels, channels);
      (void)t.set_u32(attr::audio_bits_per_sample, 32);
      (void)t.set_u32(attr::audio_block_alignment, channels * 4);
      (void)t.set_u32(attr::audio_avg_bytes_per_second, rate * channels * 4);
      st.current = std::move(t);
      return {};
    }
    return pfail(code::invalid_media_type);
  }

  PResult<MediaType> current_media_type(uint32_t stream) override {
    auto s = resolve(stream);
    if (!s) return tl::unexpected(s.error());
    if (!streams_[*s].current) return pfail(code::type_not_set);
    return *streams_[*s].current;
  }

  PResult<ReaderSample> read_sample(uint32_t stream) override {
    auto s = resolve(stream);
    if (!s) return tl::unexpected(s.error());
    Stream& st = streams_[*s];
    if (!st.selected) return pfail(code::invalid_stream_number, "The stream is not selected.");
    if (!st.current || !st.dec) return pfail(code::type_not_set);
    for (;;) {
      if (!st.ready.empty()) {
        ReaderSample r = std::move(st.ready.front());
        st.ready.pop_front();
        return r;
      }
      if (st.ended) {
        ReaderSample r;
        r.stream = *s;
        r.flags = reader_flags::end_of_stream;
        return r;
      }
      if (at_end_) {
        st.ended = true;
        continue;
      }
      const int rc = av_read_frame(fmt_, pkt_.get());
      if (rc == AVERROR_EOF) {
        at_end_ = true;
        drain_all();
        report_early_ends();
        continue;
      }
      if (rc < 0) {
        // A read failure ends every stream with the error flag.
        at_end_ = true;
        for (size_t i = 0; i < streams_.size(); ++i) {
          if (streams_[i].ended) continue;
          ReaderSample r;
          r.stream = static_cast<uint32_t>(i);
          r.flags = reader_flags::error;
          streams_[i].ready.push_back(std::move(r));
          streams_[i].ended = true;
        }
        continue;
      }
      const int index = pkt_->stream_index;
      if (index >= 0 && static_cast<size_t>(index) < streams_.size() && streams_[index].selected && streams_[index].dec) {
        held_frames::hold_step("decode");  // a test hook, off unless set
        const int sent = avcodec_send_packet(streams_[index].dec.get(), pkt_.get());
        av_packet_unref(pkt_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return tl::unexpected(av_failure(sent));
        PV_TRY_OPEN(receive(static_cast<size_t>(index)));
      } else {
        av_packet_unref(pkt_.get());
      }
    }
  }

 private:
  struct Stream {
    bool selected = false;
    CodecPtr dec;
    std::optional<MediaType> current;
    std::deque<ReaderSample> ready;
    bool ended = false;
    // Video: the picture the current type describes.
    int width = 0;
    int height = 0;
    AVColorSpace color_space = AVCOL_SPC_UNSPECIFIED;
    AVColorRange color_range = AVCOL_RANGE_UNSPECIFIED;
    SwsPtr sws;
    // Audio: the output and its converter.
    uint32_t out_rate = 0;
    uint32_t out_channels = 0;
    SwrPtr swr;
    int64_t next_audio_time = 0;  // where the converter's held-back sound starts
  };

  PResult<uint32_t> resolve(uint32_t stream) const {
    if (stream == reader_stream::first_video) {
      for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        if (fmt_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return i;
      }
      return pfail(code::invalid_stream_number);
    }
    if (stream >= fmt_->nb_streams) return pfail(code::invalid_stream_number);
    return stream;
  }

  static void describe_picture(MediaType& t, int w, int h, AVColorSpace cs, AVColorRange range) {
    if ((w & 1) || (h & 1)) {
      Bytes area(16, 0);
      const uint32_t v[4] = {0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) area[i * 4 + k] = static_cast<uint8_t>(v[i] >> (8 * k));
      }
      (void)t.set_blob(attr::minimum_display_aperture, area);
    }
    if (auto m = yuv_matrix_of(cs)) (void)t.set_u32(attr::yuv_matrix, *m);
    if (auto r = range_of(range)) (void)t.set_u32(attr::nominal_range, *r);
  }

  PStatus open_decoder(uint32_t index) {
    Stream& st = streams_[index];
    if (st.dec) return {};
    const AVCodecParameters* par = fmt_->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return pfail(code::unsupported_format, "No decoder for this stream.");
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return pfail(code::out_of_memory);
    if (avcodec_parameters_to_context(ctx.get(), par) < 0) return pfail(code::unsupported_format);
    ctx->pkt_timebase = fmt_->streams[index]->time_base;
    ctx->thread_count = 0;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return pfail(code::unsupported_format, "The decoder did not open.");
    st.dec = std::move(ctx);
    return {};
  }

  int64_t timestamp_of(size_t index, int64_t pts) const {
    if (pts == AV_NOPTS_VALUE) return 0;
    const AVRational tb = fmt_->streams[index]->time_base;
    int64_t t = av_rescale_q(pts, tb, AVRational{1, 10'000'000});
    if (fmt_->start_time != AV_NOPTS_VALUE) t -= av_rescale(fmt_->start_time, 10'000'000, AV_TIME_BASE);
    return t;
  }

  void drain_all() {
    for (size_t i = 0; i < streams_.size(); ++i) {
      if (!streams_[i].selected || !streams_[i].dec) continue;
      (void)avcodec_send_packet(streams_[i].dec.get(), nullptr);
      if (auto r = receive(i); !r) {
        ReaderSample e;
        e.stream = static_cast<uint32_t>(i);
        e.flags = reader_flags::error;
        streams_[i].ready.push_back(std::move(e));
      }
      if (streams_[i].swr) flush_audio(i);
    }
  }

  // The demuxer answers "end of file" also when the file was cut short: its
  // own sample tables then promise samples whose bytes lie past the end. Every
  // selected stream of such a file ends with an error after the samples it
  // did get: at the time of its own first missing sample, or, when its own
  // tables are whole or were cut off, where the file breaks off first.
  void report_early_ends() {
    if (!fmt_->pb) return;
    const int64_t file_size = avio_size(fmt_->pb);
    if (file_size <= 0) return;
    std::vector<std::optional<int64_t>> missing(streams_.size());
    std::optional<int64_t> earliest;
    for (size_t i = 0; i < streams_.size(); ++i) {
      AVStream* st = fmt_->streams[i];
      const int n = avformat_index_get_entries_count(st);
      for (int k = 0; k < n; ++k) {
        const AVIndexEntry* e = avformat_index_get_entry(st, k);
        if (!e || e->pos < 0 || e->size < 0) continue;
        if (e->pos > file_size || e->size > file_size - e->pos) {
          missing[i] = std::max<int64_t>(0, timestamp_of(i, e->timestamp));
          if (!earliest || *missing[i] < *earliest) earliest = missing[i];
          break;
        }
      }
    }
    if (!earliest) return;
    for (size_t i = 0; i < streams_.size(); ++i) {
      Stream& st = streams_[i];
      if (!st.selected || !st.dec || st.ended) continue;
      ReaderSample r;
      r.stream = static_cast<uint32_t>(i);
      r.flags = reader_flags::error | reader_flags::ends_early;
      r.timestamp = missing[i].value_or(*earliest);
      st.ready.push_back(std::move(r));
      st.ended = true;
    }
  }

  // Takes every picture or sound the stream's decoder has ready.
  PStatus receive(size_t index) {
    Stream& st = streams_[index];
    for (;;) {
      const int rc = avcodec_receive_frame(st.dec.get(), frame_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc == AVERROR_INVALIDDATA) continue;
      if (rc < 0) return tl::unexpected(av_failure(rc));
      PStatus made = fmt_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? add_picture(index)
                                                                                      : add_sound(index);
      av_frame_unref(frame_.get());
      if (!made) return made;
    }
  }

  PStatus add_picture(size_t index) {
    Stream& st = streams_[index];
    const AVFrame* f = frame_.get();
    if (!picture_fits(f->width, f->height)) return pfail(code::unsupported_format, std::string(kTooLarge));
    ReaderSample r;
    r.stream = static_cast<uint32_t>(index);
    if (f->width != st.width || f->height != st.height || f->colorspace != st.color_space ||
        f->color_range != st.color_range) {
      st.width = f->width;
      st.height = f->height;
      st.color_space = f->colorspace;
      st.color_range = f->color_range;
      st.current = video_type_of(guid::nv12, even_up(f->width), even_up(f->height));
      describe_picture(*st.current, f->width, f->height, f->colorspace, f->color_range);
      r.flags |= reader_flags::current_media_type_changed;
    }
    auto buffer = std::make_shared<MediaBuffer>();
    PV_TRY_OPEN(to_semi_planar(f, false, st.sws, even_up(f->width), even_up(f->height), buffer->bytes));
    buffer->max_length = static_cast<uint32_t>(buffer->bytes.size());
    r.sample = std::make_shared<Sample>();
    r.sample->add_buffer(std::move(buffer));
    r.timestamp = timestamp_of(index, f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts);
    r.sample->set_time(r.timestamp);
    st.ready.push_back(std::move(r));
    return {};
  }

  PStatus add_sound(size_t index) {
    Stream& st = streams_[index];
    const AVFrame* f = frame_.get();
    if (!st.swr) {
      AVChannelLayout out_layout;
      av_channel_layout_default(&out_layout, static_cast<int>(st.out_channels));
      SwrContext* swr = nullptr;
      const int rc = swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(st.out_rate),
                                         const_cast<AVChannelLayout*>(&f->ch_layout),
                                         static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                                         nullptr);
      av_channel_layout_uninit(&out_layout);
      if (rc < 0 || !swr) return pfail(code::unsupported_format, "The sound cannot be converted.");
      st.swr = SwrPtr(swr);
      if (swr_init(st.swr.get()) < 0) {
        st.swr = SwrPtr();
        return pfail(code::unsupported_format, "The sound cannot be converted.");
      }
    }
    const int64_t time = timestamp_of(index, f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts);
    const int out_max = swr_get_out_samples(st.swr.get(), f->nb_samples);
    if (out_max < 0) return pfail(code::fail, "The sound cannot be converted.");
    Bytes bytes(static_cast<size_t>(out_max) * st.out_channels * 4);
    uint8_t* out[1] = {bytes.data()};
    const int n = swr_convert(st.swr.get(), out, out_max, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (n < 0) return pfail(code::fail, "The sound cannot be converted.");
    bytes.resize(static_cast<size_t>(n) * st.out_channels * 4);
    push_sound(index, std::move(bytes), time);
    return {};
  }

  void flush_audio(size_t index) {
    Stream& st = streams_[index];
    const int out_max = swr_get_out_samples(st.swr.get(), 0);
    if (out_max <= 0) return;
    Bytes bytes(static_cast<size_t>(out_max) * st.out_channels * 4);
    uint8_t* out[1] = {bytes.data()};
    const int n = swr_convert(st.swr.get(), out, out_max, nullptr, 0);
    if (n <= 0) return;
    bytes.resize(static_cast<size_t>(n) * st.out_channels * 4);
    push_sound(index, std::move(bytes), st.next_audio_time);
  }

  void push_sound(size_t index, Bytes bytes, int64_t time) {
    Stream& st = streams_[index];
    if (bytes.empty()) return;
    const int64_t frames = static_cast<int64_t>(bytes.size() / (st.out_channels * 4));
    st.next_audio_time = time + frames * 10'000'000 / st.out_rate;
    auto buffer = std::make_shared<MediaBuffer>();
    buffer->max_length = static_cast<uint32_t>(bytes.size());
    buffer->bytes = std::move(bytes);
    ReaderSample r;
    r.stream = static_cast<uint32_t>(index);
    r.timestamp = time;
    r.sample = std::make_shared<Sample>();
    r.sample->add_buffer(std::move(buffer));
    r.sample->set_time(time);
    st.ready.push_back(std::move(r));
  }

  AVFormatContext* fmt_ = nullptr;
  PacketPtr pkt_;
  FramePtr frame_;
  std::vector<Stream> streams_;
  bool at_end_ = false;
};

}  // namespace

std::vector<Registration> ffmpeg_decoder_registrations() {
  return {decoder_registration(guid::h264, u"H.264 video decoder"),
          decoder_registration(guid::hevc, u"HEVC video decoder")};
}

PResult<std::unique_ptr<Transform>> make_ffmpeg_video_decoder(Guid codec_subtype) {
  if (!(codec_subtype == guid::h264) && !(codec_subtype == guid::hevc)) return pfail(code::invalid_media_type);
  return std::unique_ptr<Transform>(new FfmpegVideoDecoder(codec_subtype));
}

PResult<std::unique_ptr<SourceReader>> open_source_reader(const std::string& path, const Attributes&) {
  auto reader = std::make_unique<FileReader>();
  if (auto st = reader->open(path); !st) return tl::unexpected(st.error());
  return std::unique_ptr<SourceReader>(std::move(reader));
}

}  // namespace palvoro::platform::media

#undef PV_TRY_OPEN
