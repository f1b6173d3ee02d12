// Cameras on Linux: V4L2 capture devices. The device list and the mode list
// come straight from the driver; streaming goes through libavdevice, with
// libavcodec for compressed modes (MJPG) and libswscale for the conversion to
// NV12 that the media layer expects. Reads never block: the device is opened
// non-blocking and polled until the caller's time limit.

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>

#include <filesystem>
#include <thread>

#include "base/src/file.h"
#include "platform/src/camera/camera_system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace palvoro::platform::camera {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// libavdevice (which holds the V4L2 input) is loaded when a camera is first
// listed, not linked: linked, it and the sixty libraries it brings (sound
// servers, a media player's video output, filters) were loaded by every start
// of the program and of each of its test programs. Empty when it loaded, else
// why it did not.
const std::string& device_inputs_error() {
  // The lambda runs once, on the first call, and its result is kept for the life of the process. A
  // failed load is remembered too, so later calls return the same text without trying again.
  static const std::string error = [] {
    // The major version comes from the libavdevice headers this was built with, so the library
    // that gets loaded has the matching ABI. With major version 60 the name is libavdevice.so.60.
    const std::string name = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);
    // The handle is never closed: the registered input formats live inside the library, and
    // av_find_input_format hands out pointers to them.
    void* lib = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
      // dlerror may return null, and a std::string must not be built from a null pointer, hence
      // the test in the next line.
      const char* why = dlerror();
      return name + " could not be loaded" + (why ? std::string(": ") + why : std::string());
    }
    auto register_all = reinterpret_cast<void (*)()>(dlsym(lib, "avdevice_register_all"));
    if (!register_all) return name + " has no avdevice_register_all";
    register_all();
    return std::string();
  }();
  return error;
}

uint32_t code_of_errno(int e) {
  switch (e) {
    case EACCES:
    case EPERM: return code::access_denied;
    case EBUSY: return code::device_preempted;
    case ENODEV:
    case ENXIO:
    case EIO: return code::device_invalidated;
    case ENOENT: return code::not_found;
    default: return media::code::fail;
  }
}

media::PlatformError errno_error(int e) { return media::PlatformError(code_of_errno(e), std::strerror(e)); }

// libav packs an errno as its negative, while its own errors are negated four-character tags with
// far larger values. So AVERROR(EBUSY), -16 on Linux, becomes 16 and then device_preempted,
// whereas a tag such as the one for invalid data lies above 4096 and becomes the general fail
// code. The text is libav's in both cases.
media::PlatformError av_error(int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  const int e = rc < 0 ? AVUNERROR(rc) : 0;
  return media::PlatformError(e > 0 && e < 4096 ? code_of_errno(e) : media::code::fail, text);
}

// Repeats a request that a signal interrupted. Any other failure returns a negative value with
// errno left for the caller. The listing loops below rely on this: a driver refuses the first
// index past its last entry, which ends the loop.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}


// Covers the same four formats as input_format_of, and a new format has to go into both. If it
// were added only there, its modes would be listed with the subtype "other".
media::Guid subtype_of(uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_NV12: return media::guid::nv12;
    case V4L2_PIX_FMT_YUYV: return media::guid::yuy2;
    case V4L2_PIX_FMT_MJPEG: return media::guid::mjpg;
    case V4L2_PIX_FMT_YUV420: return media::guid::i420;
    default: return media::Guid{"other"};
  }
}

// What libavdevice calls the input format of a mode.
const char* input_format_of(uint32_t fourcc) {
  // The null result is also the filter in list_modes: a format without a name here is never
  // offered as a mode.
  switch (fourcc) {
    case V4L2_PIX_FMT_NV12: return "nv12";
    case V4L2_PIX_FMT_YUYV: return "yuyv422";
    case V4L2_PIX_FMT_MJPEG: return "mjpeg";
    case V4L2_PIX_FMT_YUV420: return "yuv420p";
    default: return nullptr;
  }
}

// One combination of pixel format, size and rate that the driver offers. The rate is a fraction in
// frames per second, so 30000 over 1001 stands for about 29.97.
struct Mode {
  uint32_t fourcc = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rate_num = 0;
  uint32_t rate_den = 0;

  // Both the type shown to callers and the key that set_current_media_type compares with, so equal
  // modes must always build equal types.
  media::MediaType type() const {
    media::MediaType t;
    (void)t.set_guid(media::attr::major_type, media::guid::video);
    (void)t.set_guid(media::attr::subtype, subtype_of(fourcc));
    (void)t.set_u64(media::attr::frame_size, media::pack2(width, height));
    (void)t.set_u64(media::attr::frame_rate, media::pack2(rate_num, rate_den));
    return t;
  }
};

// The frame rates of one size, as rates (interval den / num).
void add_rates(int fd, uint32_t fourcc, uint32_t w, uint32_t h, std::vector<Mode>& out) {
  // Zeroed because V4L2 wants the reserved fields of its request structures to be zero.
  v4l2_frmivalenum iv{};
  iv.pixel_format = fourcc;
  iv.width = w;
  iv.height = h;
  bool any = false;
  for (iv.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
    if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      // The driver reports the time between frames, so the fraction is turned over: an interval of
      // 1/30 second is stored as the rate 30/1.
      out.push_back({fourcc, w, h, iv.discrete.denominator, iv.discrete.numerator});
    } else {
      // A range: its fastest rate.
      out.push_back({fourcc, w, h, iv.stepwise.min.denominator, iv.stepwise.min.numerator});
      any = true;
      break;
    }
    any = true;
  }
  // A driver that lists no intervals still gets one mode for this size, at an assumed 30 frames
  // per second.
  if (!any) out.push_back({fourcc, w, h, 30, 1});
}

std::vector<Mode> list_modes(int fd) {
  std::vector<Mode> modes;
  v4l2_fmtdesc fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (fmt.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &fmt) == 0; ++fmt.index) {
    if (!input_format_of(fmt.pixelformat)) continue;  // nothing here can read it
    v4l2_frmsizeenum size{};
    size.pixel_format = fmt.pixelformat;
    for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add_rates(fd, fmt.pixelformat, size.discrete.width, size.discrete.height, modes);
      } else {
        // A continuous range: offer its largest size and a few common ones within it.
        const auto& s = size.stepwise;
        // The literals are unsigned so that all four pairs have the same type, which the braced
        // list requires. For a range of 160x120 to 1280x720, the maximum passes, 1920x1080 is
        // dropped, and 1280x720 and 640x480 pass. The repeated 1280x720 gives equal modes, of
        // which set_current_media_type picks the first.
        for (auto [w, h] : {std::pair{s.max_width, s.max_height}, std::pair{1920u, 1080u}, std::pair{1280u, 720u},
                            std::pair{640u, 480u}}) {
          if (w >= s.min_width && w <= s.max_width && h >= s.min_height && h <= s.max_height) {
            add_rates(fd, fmt.pixelformat, w, h, modes);
          }
        }
        // A range is described completely by its first entry, so there is no further index to ask
        // for.
        break;
      }
    }
  }
  return modes;
}

// A capture node's stable name: its /dev/v4l/by-id link when it has one.
std::string stable_link(const fs::path& node) {
  std::error_code ec;
  // With the error code overload a missing directory gives an empty loop instead of an exception,
  // and the node's own path is returned.
  for (const auto& e : fs::directory_iterator("/dev/v4l/by-id", ec)) {
    std::error_code ec2;
    // Compares what the paths resolve to, so a by-id symlink matches the node it points at. An
    // entry that cannot be resolved counts as no match.
    if (fs::equivalent(e.path(), node, ec2)) return e.path().string();
  }
  return node.string();
}

// ---------------------------------------------------------------------------

class V4l2Source final : public CameraSource {
 public:
  // Starts idle, with the modes already listed. A caller picks one of the native types through
  // set_current_media_type, calls it again with an NV12 type to start the stream, and then calls
  // read_sample.
  V4l2Source(std::string path, File fd, std::vector<Mode> modes)
      : path_(std::move(path)), probe_(std::move(fd)), modes_(std::move(modes)) {}
  ~V4l2Source() override { shutdown(); }

  // The reader here always converts and never buffers more than a frame.
  media::PStatus create_reader(const media::Attributes&) override {
    if (shut_) return media::pfail(media::code::shutdown);
    return {};
  }

  media::PResult<media::MediaType> native_media_type(uint32_t index) override {
    if (shut_) return media::pfail(media::code::shutdown);
    // Callers can count up from zero until they get no_more_types; the index is the position in
    // the list made at activation.
    if (index >= modes_.size()) return media::pfail(media::code::no_more_types);
    return modes_[index].type();
  }

  // Serves two steps. A type equal to a native mode only selects that mode. Any other type with
  // the NV12 subtype asks for converted output and starts streaming, provided a mode was selected
  // before. The native comparison comes first, so a camera's own NV12 mode is selected, not
  // started, when its exact type is passed.
  media::PStatus set_current_media_type(const media::MediaType& type) override {
    if (shut_) return media::pfail(media::code::shutdown);
    for (size_t i = 0; i < modes_.size(); ++i) {
      if (modes_[i].type() == type) {
        mode_ = modes_[i];
        width_ = mode_->width;
        height_ = mode_->height;
        return {};
      }
    }
    if (mode_ && type.subtype_or_none() == media::guid::nv12) return start_streaming();
    return media::pfail(media::code::invalid_media_type);
  }

  media::PResult<media::MediaType> current_media_type() override {
    // An open format context is what marks the source as streaming; before that there is no output
    // type, even if a mode is selected.
    if (!fmt_) return media::pfail(media::code::type_not_set);
    media::MediaType t;
    (void)t.set_guid(media::attr::major_type, media::guid::video);
    (void)t.set_guid(media::attr::subtype, media::guid::nv12);
    (void)t.set_u64(media::attr::frame_size, media::pack2(width_, height_));
    return t;
  }

  media::PResult<ReadResult> read_sample(std::chrono::milliseconds limit) override {
    if (shut_) return media::pfail(media::code::shutdown);
    if (!fmt_) return media::pfail(media::code::type_not_set);
    const auto deadline = Clock::now() + limit;
    ReadResult r;
    for (;;) {
      const int rc = av_read_frame(fmt_, pkt_);
      if (rc == AVERROR(EAGAIN)) {
        // Checked only after a read attempt, so a limit of zero still tries once. A timeout is a
        // normal result with its flag set, not an error.
        if (Clock::now() >= deadline) {
          r.timed_out = true;
          return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (rc == AVERROR_EOF) {
        r.flags = read_flags::end_of_stream;
        return r;
      }
      if (rc < 0) return tl::unexpected(av_error(rc));
      break;
    }
    auto sample = convert();
    // The timestamp and the time base are taken before the unref, which resets the packet's
    // fields. The unref itself has to wait until convert is done, since raw planes point into the
    // packet's data.
    const int64_t pts = pkt_->pts;
    const AVRational tb = fmt_->streams[pkt_->stream_index]->time_base;
    av_packet_unref(pkt_);
    if (!sample) return tl::unexpected(sample.error());
    if (!*sample) return r;  // the decoder wants more data first
    CameraSample s;
    s.buffer = std::move(*sample);
    // Rescaled to units of 100 nanoseconds. With a time base of 1/1000000, a pts of 1500000
    // becomes 15000000, which is 1.5 seconds. A packet without a pts yields a sample without this
    // attribute.
    if (pts != AV_NOPTS_VALUE) (void)s.attributes.set_u64(kDeviceTimestamp, static_cast<uint64_t>(av_rescale_q(pts, tb, {1, 10'000'000})));
    r.sample = std::move(s);
    return r;
  }

  // Can be called repeatedly; the destructor calls it as well. The flag makes later calls on the
  // source fail with the shutdown code.
  void shutdown() override {
    if (shut_) return;
    shut_ = true;
    if (sws_) sws_freeContext(sws_);
    if (frame_) av_frame_free(&frame_);
    if (pkt_) av_packet_free(&pkt_);
    if (dec_) avcodec_free_context(&dec_);
    if (fmt_) avformat_close_input(&fmt_);
    // The other free functions take the address of the pointer and clear it; sws_freeContext takes
    // the pointer itself, so it is cleared by hand.
    sws_ = nullptr;
  }

 private:
  // Needs mode_ to be set, which its only caller checks. A further call while the format context
  // is open succeeds without reopening the device.
  media::PStatus start_streaming() {
    if (fmt_) return {};
    const char* input = input_format_of(mode_->fourcc);
    if (!input) return media::pfail(media::code::unsupported_format);
    probe_ = File();  // libavdevice opens the node itself
    if (!device_inputs_error().empty()) {
      return media::pfail(media::code::not_implemented, "the camera input is missing: " + device_inputs_error());
    }
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (!v4l2) return media::pfail(media::code::not_implemented, "this build has no V4L2 input");
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "video_size", (std::to_string(mode_->width) + "x" + std::to_string(mode_->height)).c_str(), 0);
    av_dict_set(&opts, "framerate", (std::to_string(mode_->rate_num) + "/" + std::to_string(std::max(mode_->rate_den, 1u))).c_str(), 0);
    av_dict_set(&opts, "input_format", input, 0);
    fmt_ = avformat_alloc_context();
    if (!fmt_) return media::pfail(media::code::out_of_memory);
    // Must be set before the open, because the V4L2 input reads it there to open the node
    // non-blocking. Without it av_read_frame would wait for a frame and the time limit in
    // read_sample would not hold.
    fmt_->flags |= AVFMT_FLAG_NONBLOCK;
    const int rc = avformat_open_input(&fmt_, path_.c_str(), v4l2, &opts);
    // The open call leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&opts);
    if (rc < 0) {
      // On failure avformat_open_input has already freed the context it was given.
      fmt_ = nullptr;
      return tl::unexpected(av_error(rc));
    }
    if (fmt_->nb_streams < 1) return media::pfail(media::code::invalid_media_type);
    const AVCodecParameters* par = fmt_->streams[0]->codecpar;
    // The driver may settle on another size than the one requested, so the stream's own size is
    // taken over.
    width_ = static_cast<uint32_t>(par->width);
    height_ = static_cast<uint32_t>(par->height);
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!pkt_ || !frame_) return media::pfail(media::code::out_of_memory);
    // Raw modes get no decoder, and convert tells the two cases apart by whether dec_ is null.
    if (par->codec_id != AV_CODEC_ID_RAWVIDEO) {
      const AVCodec* codec = avcodec_find_decoder(par->codec_id);
      if (!codec) return media::pfail(media::code::unsupported_format);
      dec_ = avcodec_alloc_context3(codec);
      if (!dec_ || avcodec_parameters_to_context(dec_, par) < 0 || avcodec_open2(dec_, codec, nullptr) < 0) {
        return media::pfail(media::code::unsupported_format);
      }
    }
    return {};
  }

  // The packet as packed NV12 of the stream's size; none while a decoder
  // waits for more data.
  media::PResult<std::shared_ptr<FrameBuffer>> convert() {
    const AVCodecParameters* par = fmt_->streams[pkt_->stream_index]->codecpar;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    int w = par->width, h = par->height;
    auto format = static_cast<AVPixelFormat>(par->format);
    if (dec_) {
      int rc = avcodec_send_packet(dec_, pkt_);
      if (rc < 0 && rc != AVERROR(EAGAIN)) return tl::unexpected(av_error(rc));
      rc = avcodec_receive_frame(dec_, frame_);
      // An empty pointer inside a successful result, which read_sample turns into a result without
      // a sample.
      if (rc == AVERROR(EAGAIN)) return std::shared_ptr<FrameBuffer>();
      if (rc < 0) return tl::unexpected(av_error(rc));
      for (int i = 0; i < 4; ++i) {
        planes[i] = frame_->data[i];
        strides[i] = frame_->linesize[i];
      }
      w = frame_->width;
      h = frame_->height;
      format = static_cast<AVPixelFormat>(frame_->format);
    } else {
      // Alignment 1 means rows without padding. A YUYV frame of 640x480 needs 614400 bytes, and a
      // shorter packet is refused before the planes are pointed into it.
      const int need = av_image_get_buffer_size(format, w, h, 1);
      if (need < 0 || pkt_->size < need) return media::pfail(media::code::buffer_too_small);
      av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, pkt_->data, format, w, h, 1);
    }
    if (w < 2 || h < 2) return media::pfail(media::code::invalid_media_type);
    width_ = static_cast<uint32_t>(w);
    height_ = static_cast<uint32_t>(h);
    // The context is reused while size and format stay the same and rebuilt when they change.
    // Source and target sizes are equal, so only the pixel layout is converted.
    sws_ = sws_getCachedContext(sws_, w, h, format, w, h, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return media::pfail(media::code::unsupported_format);
    const size_t luma = static_cast<size_t>(w) * h;
    // A full-size luma plane followed by interleaved chroma at half height. For 640x480 that is
    // 307200 plus 153600, together 460800 bytes.
    std::vector<uint8_t> out(luma + static_cast<size_t>(w) * ((h + 1) / 2));
    uint8_t* dst[4] = {out.data(), out.data() + luma, nullptr, nullptr};
    int dst_strides[4] = {w, w, 0, 0};
    sws_scale(sws_, planes, strides, 0, h, dst, dst_strides);
    // Only now, since the source planes point into the decoded frame until the conversion has run.
    if (dec_) av_frame_unref(frame_);
    return std::shared_ptr<FrameBuffer>(std::make_shared<MemoryFrameBuffer>(std::move(out), w));
  }

  std::string path_;
  File probe_;
  std::vector<Mode> modes_;
  // Empty until a native type has been selected.
  std::optional<Mode> mode_;
  // First the selected mode's size, then the opened stream's, then that of the latest converted
  // frame; current_media_type reports it.
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool shut_ = false;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
};

// Keeps two names for a camera: the /dev node, which is what gets opened, and the link, published
// as an attribute so callers can recognise the device.
class V4l2Device final : public CameraDevice {
 public:
  V4l2Device(std::string node, std::string link, std::string name) : node_(std::move(node)) {
    (void)attrs_.set_string(media::attr::device_symbolic_link, to_utf16(link));
    if (!name.empty()) (void)attrs_.set_string(media::attr::device_friendly_name, to_utf16(name));
  }
  media::Attributes& attributes() override { return attrs_; }

  media::PResult<std::unique_ptr<CameraSource>> activate_source() override {
    auto fd = File::open(node_, O_RDWR | O_NONBLOCK);
    if (!fd) return tl::unexpected(errno_error(fd.error().code().value()));
    // Has to come before the descriptor is moved into the source in the next statement.
    auto modes = list_modes(fd->fd());
    return std::unique_ptr<CameraSource>(new V4l2Source(node_, std::move(*fd), std::move(modes)));
  }

 private:
  std::string node_;
  media::Attributes attrs_;
};

class V4l2System final : public CameraSystem {
 public:
  // The result of loading the library is ignored here, because listing needs only the driver. A
  // failed load is reported when streaming starts.
  media::PResult<std::vector<std::shared_ptr<CameraDevice>>> enumerate() override {
    (void)device_inputs_error();
    std::vector<std::pair<int, fs::path>> nodes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/dev", ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("video", 0) != 0) continue;
      int n = 0;
      try {
        // Parses what follows "video". A name without a number there makes stoi throw and the
        // entry is skipped.
        n = std::stoi(name.substr(5));
      } catch (...) {
        continue;
      }
      nodes.emplace_back(n, e.path());
    }
    // Sorts by number first, so video2 comes before video10, which sorting by name would reverse.
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::shared_ptr<CameraDevice>> out;
    for (const auto& [n, path] : nodes) {
      auto fd = File::open(path, O_RDWR | O_NONBLOCK);
      // A node that cannot be opened, for instance for lack of permission, is left out and does
      // not fail the whole listing.
      if (!fd) continue;
      v4l2_capability cap{};
      if (xioctl(fd->fd(), VIDIOC_QUERYCAP, &cap) < 0) continue;
      // The capabilities field describes the whole device, device_caps just this node. A webcam's
      // metadata node can therefore show video capture in the first but not in the second, which
      // is preferred when the driver fills it in.
      const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;  // metadata and output nodes
      // The length is bounded by the array, so a name that fills it without a terminating zero is
      // not read past its end.
      const std::string card(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
      out.push_back(std::make_shared<V4l2Device>(path.string(), stable_link(path), card));
    }
    return out;
  }
};

}  // namespace

// Every caller shares one instance, created on the first call.
std::shared_ptr<CameraSystem> v4l2_system() {
  static const std::shared_ptr<CameraSystem> sys = std::make_shared<V4l2System>();
  return sys;
}

}  // namespace palvoro::platform::camera
