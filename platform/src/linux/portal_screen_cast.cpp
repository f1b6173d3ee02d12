// Screen pictures on Wayland: a ScreenCast portal session, and the PipeWire
// stream it grants, read on PipeWire's own thread. See screen_stream.h.

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <deque>
#include <cstring>
#include <mutex>

#include <fmt/format.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>

#include "base/src/condition.h"
#include "base/src/log.h"
#include "base/src/owned_thread.h"
#include "platform/src/linux/portal_session.h"
#include "platform/src/screen/screen_stream.h"

namespace palvoro::platform::screen {

namespace {

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t kKeyboard = 1, kPointer = 2;
// Portal cursor modes and source types (bit values).
constexpr std::uint32_t kCursorHidden = 1, kCursorEmbedded = 2, kCursorMetadata = 4;
constexpr std::uint32_t kSourceMonitor = 1, kSourceWindow = 2;
// The largest pointer picture asked for beside the frames (desktops ask
// for room for 384 × 384).
constexpr std::uint32_t kMaxCursor = 512;

constexpr std::uint32_t cursor_meta_size(std::uint32_t w, std::uint32_t h) {
  return static_cast<std::uint32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + w * h * 4;
}

void init_pipewire() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

std::mutex active_lock;
std::shared_ptr<ScreenStream> active;

// Where a picture lies in a mapped buffer.
struct Held {
  const std::uint8_t* pixels = nullptr;  // its first row
  std::uint32_t stride = 0;
  std::uint32_t width = 0, height = 0;
  bool rgb = false;  // RGBx/RGBA rather than BGRx/BGRA
};

// One row as opaque BGRA (the desktop's fourth byte is often padding):
// four pixels at a time where the order is already BGRA.
void copy_opaque_bgra(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, bool rgb) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  if (!rgb) {
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= width; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_or_si128(v, opaque));
    }
  }
#endif
  for (; x < width; ++x) {
    std::uint32_t v;
    std::memcpy(&v, src + 4 * x, 4);
    if (rgb) v = (v & 0x0000ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
    v |= 0xff000000u;
    std::memcpy(dst + 4 * x, &v, 4);
  }
}

// The rectangle `r` of a held picture (inside it) as packed opaque BGRA.
void copy_part(const Held& h, const display::PixelRect& r, std::uint8_t* out) {
  const std::uint8_t* first =
      h.pixels + std::size_t{h.stride} * static_cast<std::uint32_t>(r.y) + 4 * std::size_t(static_cast<std::uint32_t>(r.x));
  for (std::uint32_t y = 0; y < r.height; ++y) {
    copy_opaque_bgra(first + std::size_t{h.stride} * y, out + std::size_t{r.width} * 4 * y, r.width, h.rgb);
  }
}

class PipeWireStream final : public ScreenStream, public portal::InputSession {
 public:
  PipeWireStream() = default;
  ~PipeWireStream() override {
    stop_watching();
    disconnect();
  }

  // Listens, on a thread of its own, for the portal session's Closed
  // signal: the desktop closes the session when the person stops sharing
  // from its own indicator.
  void watch_session() {
    if (!bus_ || session_.path().empty()) return;
    GMainContext* context = bus_->context();
    g_main_context_push_thread_default(context);
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        bus_->connection(), nullptr, "org.freedesktop.portal.Session", "Closed", session_.path().c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
          static_cast<PipeWireStream*>(self)->on_session_closed();
        },
        this, nullptr);
    g_main_context_pop_thread_default(context);
    auto thread = OwnedThread::spawn(
        "portal-watch",
        [context](const CancelFlag& stop) {
          while (!stop.is_cancelled()) g_main_context_iteration(context, TRUE);
        },
        [context] { g_main_context_wakeup(context); });
    if (thread) watcher_ = std::move(*thread);
  }

  void stop_watching() {
    watcher_.end();
    if (closed_subscription_) {
      g_dbus_connection_signal_unsubscribe(bus_->connection(), closed_subscription_);
      closed_subscription_ = 0;
    }
  }

  bool ended_by_desktop() const override {
    std::lock_guard guard(lock_);
    return closed_by_desktop_;
  }

  Status connect(int fd, std::uint32_t node) {
    init_pipewire();
    loop_ = pw_thread_loop_new("pipewire-screen", nullptr);
    if (!loop_) return fail("PipeWire could not make its thread");
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_) {
      ::close(fd);
      return fail("PipeWire could not make its context");
    }
    if (pw_thread_loop_start(loop_) < 0) {
      ::close(fd);
      return fail("PipeWire could not start its thread");
    }
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect_fd(context_, fd, nullptr, 0);  // takes the descriptor
    if (!core_) {
      pw_thread_loop_unlock(loop_);
      return fail("the screen's PipeWire connection was refused");
    }
    stream_ = pw_stream_new(core_, "Palvoro screen",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream_) {
      pw_thread_loop_unlock(loop_);
      return fail("PipeWire could not make a stream");
    }
    static const pw_stream_events events = [] {
      pw_stream_events e{};
      e.version = PW_VERSION_STREAM_EVENTS;
      e.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char* error) {
        static_cast<PipeWireStream*>(self)->on_state(state, error);
      };
      e.param_changed = [](void* self, std::uint32_t id, const spa_pod* param) {
        static_cast<PipeWireStream*>(self)->on_param(id, param);
      };
      e.process = [](void* self) { static_cast<PipeWireStream*>(self)->on_process(); };
      e.remove_buffer = [](void* self, pw_buffer* b) { static_cast<PipeWireStream*>(self)->on_remove_buffer(b); };
      return e;
    }();
    pw_stream_add_listener(stream_, &listener_, &events, this);

    std::uint8_t buffer[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof(buffer));
    spa_rectangle size_def{1920, 1080}, size_min{1, 1}, size_max{16384, 16384};
    spa_fraction rate_def{30, 1}, rate_min{0, 1}, rate_max{1000, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size_def, &size_min, &size_max),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate_def, &rate_min, &rate_max)));
    const int connected =
        pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1);
    if (connected >= 0) {
      // The desktop sends a picture as the stream starts and then only as
      // the screen changes. A busy desktop that finds no free buffer for it
      // drops that first picture, and a still screen or window then sends
      // none: until the first one is in, the stream asks again each second.
      pw_loop* loop = pw_thread_loop_get_loop(loop_);
      first_picture_timer_ = pw_loop_add_timer(
          loop, [](void* self, std::uint64_t) { static_cast<PipeWireStream*>(self)->ask_for_first_picture(); }, this);
      timespec every{1, 0};
      if (first_picture_timer_) pw_loop_update_timer(loop, first_picture_timer_, &every, &every, false);
    }
    pw_thread_loop_unlock(loop_);
    if (connected < 0) return fail(Error::system(-connected, "connecting to the screen's PipeWire stream"));
    return ok();
  }

  void disconnect() {
    if (!loop_) return;
    pw_thread_loop_lock(loop_);
    if (first_picture_timer_) {
      pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), first_picture_timer_);
      first_picture_timer_ = nullptr;
    }
    if (stream_) {
      {
        std::lock_guard guard(lock_);
        if (held_) keep_held_picture();  // the stream's buffers go with it
      }
      spa_hook_remove(&listener_);
      pw_stream_disconnect(stream_);
      pw_stream_destroy(stream_);
      stream_ = nullptr;
    }
    if (core_) {
      pw_core_disconnect(core_);
      core_ = nullptr;
    }
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    context_ = nullptr;
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
  }

  std::string restore_token() const override { return restore_token_; }
  display::PixelRect bounds() const override {
    std::lock_guard guard(lock_);
    display::PixelRect r = bounds_;
    if (width_ > 0 && height_ > 0) {
      r.width = width_;
      r.height = height_;
    }
    return r;
  }
  bool pointer_as_metadata() const override { return cursor_mode_ == kCursorMetadata; }
  bool is_window() const override { return window_; }
  bool carries_input() const override { return input_granted_; }
  bool input_granted() const override { return input_granted_; }
  portal::PortalBus& input_bus() override { return *bus_; }
  const std::string& input_session() const override { return session_.path(); }
  std::uint32_t input_stream() const override { return node_; }
  bool pointer_in_pictures() const override { return cursor_mode_ == kCursorEmbedded; }

  Result<std::optional<Frame>> next_frame(std::uint64_t after, std::chrono::milliseconds timeout,
                                          std::vector<std::uint8_t>& out) override {
    PV_TRY_ASSIGN(std::optional<Frame> frame, wait_frame(after, timeout));
    if (!frame) return frame;
    return read_newest({}, out);
  }

  Result<std::optional<Frame>> wait_frame(std::uint64_t after, std::chrono::milliseconds timeout) override {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, timeout, [&] { return (sequence_ > after && held_at_.pixels) || ended_; });
    if (sequence_ <= after || !held_at_.pixels) {
      if (ended_) return fail(Error(end_reason_.empty() ? "the desktop ended the screen stream" : end_reason_));
      return std::optional<Frame>();
    }
    return std::optional<Frame>(Frame{sequence_, held_at_.width, held_at_.height});
  }

  std::optional<Frame> read_newest(const display::PixelRect& part, std::vector<std::uint8_t>& out) override {
    std::lock_guard guard(lock_);
    const Held& h = held_at_;
    if (!h.pixels) return std::nullopt;
    display::PixelRect r = part;
    if (r.width == 0 || r.height == 0) r = {0, 0, h.width, h.height};
    if (r.x < 0 || r.y < 0 || std::uint64_t(r.x) + r.width > h.width || std::uint64_t(r.y) + r.height > h.height) {
      return std::nullopt;
    }
    // Read straight from the desktop's buffer, which stays ours until a
    // newer picture replaces it: one pass over the pixels a frame taken.
    out.resize(std::size_t{r.width} * r.height * 4);
    copy_part(h, r, out.data());
    return Frame{sequence_, h.width, h.height};
  }

  std::uint64_t latest_sequence() const override {
    std::lock_guard guard(lock_);
    return sequence_;
  }

  StreamPointer pointer() const override {
    std::lock_guard guard(lock_);
    StreamPointer p = pointer_;
    p.x += bounds_.x;
    p.y += bounds_.y;
    return p;
  }

  PointerTrail pointer_trail(std::uint64_t after) const override {
    std::lock_guard guard(lock_);
    PointerTrail t;
    t.last = trail_last_;
    const std::uint64_t first = trail_last_ - trail_.size() + 1;
    for (std::size_t i = after >= first ? std::size_t(after - first + 1) : 0; i < trail_.size(); ++i)
      t.places.emplace_back(trail_[i].first + bounds_.x, trail_[i].second + bounds_.y);
    return t;
  }

  std::optional<cursor::CursorShape> pointer_shape() const override {
    std::lock_guard guard(lock_);
    if (!shape_) return std::nullopt;
    cursor::CursorShape s = *shape_;
    s.x = pointer_.x + bounds_.x;
    s.y = pointer_.y + bounds_.y;
    return s;
  }

  std::string restore_token_;
  display::PixelRect bounds_;
  std::uint32_t cursor_mode_ = kCursorHidden;
  std::uint32_t node_ = 0;
  bool window_ = false;
  bool input_granted_ = false;
  // Held so that the portal session lasts as long as the stream.
  std::unique_ptr<portal::PortalBus> bus_;
  portal::PortalSession session_;

 private:
  void on_session_closed() {
    {
      std::lock_guard guard(lock_);
      closed_by_desktop_ = true;
      ended_ = true;
      end_reason_ = "the desktop stopped sharing the screen";
    }
    changed_.notify_all();
  }

  void on_state(pw_stream_state state, const char* error) {
    streaming_ = state == PW_STREAM_STATE_STREAMING;
    if (state != PW_STREAM_STATE_ERROR && state != PW_STREAM_STATE_UNCONNECTED) return;
    std::lock_guard guard(lock_);
    ended_ = true;
    if (error && !closed_by_desktop_) end_reason_ = fmt::format("the screen stream failed: {}", error);
    changed_.notify_all();
  }

  void on_param(std::uint32_t id, const spa_pod* param) {
    if (!param || id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    {
      std::lock_guard guard(lock_);
      format_ = info.format;
      width_ = info.size.width;
      height_ = info.size.height;
    }
    const std::int32_t stride = static_cast<std::int32_t>(info.size.width * 4);
    std::uint8_t buffer[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof(buffer));
    const spa_pod* params[4];
    // Shared-memory buffers, which need nothing of a GPU to read.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * static_cast<std::int32_t>(info.size.height)), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursor_meta_size(64, 64), cursor_meta_size(1, 1),
                                 cursor_meta_size(kMaxCursor, kMaxCursor))));
    // A window's stream may fill only part of each buffer and say which.
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    pw_stream_update_params(stream_, params, 4);
  }

  void on_process() {
    // Every buffer waiting is looked at (each may carry the pointer); the
    // newest one with a picture is kept, unread, until the next one comes or
    // a frame is taken from it.
    pw_buffer* newest = nullptr;
    Held place;
    while (pw_buffer* b = pw_stream_dequeue_buffer(stream_)) {
      read_cursor(b->buffer);
      Held at;
      if (picture_place(b->buffer, at)) {
        if (newest) pw_stream_queue_buffer(stream_, newest);
        newest = b;
        place = at;
      } else {
        pw_stream_queue_buffer(stream_, b);
      }
    }
    if (!newest) return;
    pw_buffer* released = nullptr;
    {
      std::lock_guard guard(lock_);
      released = held_;
      held_ = newest;
      held_at_ = place;
      ++sequence_;
    }
    changed_.notify_all();
    if (released) pw_stream_queue_buffer(stream_, released);
  }

  // On PipeWire's thread. Pausing the running stream and letting it run
  // again makes the desktop start it afresh, with a picture of what it shows.
  void ask_for_first_picture() {
    {
      std::lock_guard guard(lock_);
      if (sequence_ > 0 || ended_) {
        pw_loop_update_timer(pw_thread_loop_get_loop(loop_), first_picture_timer_, nullptr, nullptr, false);
        return;
      }
    }
    if (!streaming_) return;
    pw_stream_set_active(stream_, false);
    pw_stream_set_active(stream_, true);
  }

  void on_remove_buffer(pw_buffer* b) {
    std::lock_guard guard(lock_);
    if (held_ == b) keep_held_picture();
  }

  // The desktop takes back the buffer of the newest picture (the stream
  // changes or ends): the picture stays readable from a copy of our own.
  void keep_held_picture() {
    const Held h = held_at_;
    held_ = nullptr;
    if (!h.pixels) return;
    kept_.resize(std::size_t{h.width} * h.height * 4);
    copy_part(h, {0, 0, h.width, h.height}, kept_.data());
    held_at_ = Held{kept_.data(), h.width * 4, h.width, h.height, false};
  }

  // Where a buffer's picture lies: false when it holds none, or sizes that
  // do not fit inside it.
  bool picture_place(const spa_buffer* buf, Held& at) {
    if (buf->n_datas < 1) return false;
    const spa_data& d = buf->datas[0];
    if (!d.data || !d.chunk || d.chunk->size == 0) return false;
    if (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) return false;
    auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)));
    if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return false;
    std::uint32_t w, h, format;
    {
      std::lock_guard guard(lock_);
      w = width_;
      h = height_;
      format = format_;
    }
    if (w == 0 || h == 0) return false;
    const std::uint32_t stride = d.chunk->stride > 0 ? static_cast<std::uint32_t>(d.chunk->stride) : w * 4;
    const std::uint64_t offset = d.chunk->offset % std::max<std::uint32_t>(d.maxsize, 1);
    // Never trust the sizes: the rows must lie inside the mapped buffer.
    if (stride < w * 4 || offset + std::uint64_t{stride} * (h - 1) + w * 4 > d.maxsize) return false;
    // The part of the buffer that holds the picture.
    std::uint32_t cx = 0, cy = 0, cw = w, ch = h;
    if (auto* crop = static_cast<spa_meta_region*>(spa_buffer_find_meta_data(buf, SPA_META_VideoCrop, sizeof(spa_meta_region)));
        crop && spa_meta_region_is_valid(crop) && crop->region.position.x >= 0 && crop->region.position.y >= 0) {
      const auto x0 = static_cast<std::uint32_t>(crop->region.position.x);
      const auto y0 = static_cast<std::uint32_t>(crop->region.position.y);
      if (x0 < w && y0 < h) {
        cx = x0;
        cy = y0;
        cw = std::min(crop->region.size.width, w - x0);
        ch = std::min(crop->region.size.height, h - y0);
      }
    }
    if (cw == 0 || ch == 0) return false;
    at.pixels = static_cast<const std::uint8_t*>(d.data) + offset + std::size_t{stride} * cy + 4 * cx;
    at.stride = stride;
    at.width = cw;
    at.height = ch;
    at.rgb = format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
    return true;
  }

  void read_cursor(const spa_buffer* buf) {
    auto* c = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (!c) return;
    std::lock_guard guard(lock_);
    if (!spa_meta_cursor_is_valid(c)) {
      // The desktop unset the pointer: it left this stream (a window's
      // stream while the pointer is elsewhere), and its last place no
      // longer holds.
      pointer_.visible = false;
      return;
    }
    pointer_.x = c->position.x;
    pointer_.y = c->position.y;
    pointer_.visible = true;
    if (trail_.empty() || trail_.back() != std::pair{pointer_.x, pointer_.y}) {
      trail_.emplace_back(pointer_.x, pointer_.y);
      if (trail_.size() > kTrailKept) trail_.pop_front();
      ++trail_last_;
    }
    if (c->bitmap_offset == 0) return;
    // The whole metadata block's size bounds the bitmap.
    const spa_meta* meta = spa_buffer_find_meta(buf, SPA_META_Cursor);
    if (!meta || c->bitmap_offset + sizeof(spa_meta_bitmap) > meta->size) return;
    auto* bitmap = SPA_PTROFF(c, c->bitmap_offset, spa_meta_bitmap);
    const std::uint32_t w = bitmap->size.width, h = bitmap->size.height;
    if (w == 0 || h == 0) {
      // An empty picture: the pointer is hidden or off this stream.
      pointer_.visible = false;
      return;
    }
    const std::uint32_t stride = bitmap->stride > 0 ? static_cast<std::uint32_t>(bitmap->stride) : w * 4;
    if (w > kMaxCursor || h > kMaxCursor || stride < w * 4 ||
        std::uint64_t{c->bitmap_offset} + bitmap->offset + std::uint64_t{stride} * h > meta->size) {
      return;
    }
    const bool bgr = bitmap->format == SPA_VIDEO_FORMAT_BGRA || bitmap->format == SPA_VIDEO_FORMAT_BGRx;
    const bool opaque = bitmap->format == SPA_VIDEO_FORMAT_BGRx || bitmap->format == SPA_VIDEO_FORMAT_RGBx;
    cursor::CursorShape shape;
    shape.width = w;
    shape.height = h;
    shape.hotspot_x = c->hotspot.x;
    shape.hotspot_y = c->hotspot.y;
    shape.rgba.resize(std::size_t{w} * h * 4);
    const auto* px = SPA_PTROFF(bitmap, bitmap->offset, std::uint8_t);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t* s = px + std::size_t{stride} * y + 4 * x;
        std::uint8_t* o = shape.rgba.data() + (std::size_t{w} * y + x) * 4;
        o[0] = bgr ? s[2] : s[0];
        o[1] = s[1];
        o[2] = bgr ? s[0] : s[2];
        o[3] = opaque ? 255 : s[3];
      }
    }
    if (shape_ && shape_->width == w && shape_->height == h && shape_->hotspot_x == shape.hotspot_x &&
        shape_->hotspot_y == shape.hotspot_y && shape_->rgba == shape.rgba) {
      return;
    }
    shape.serial = ++shape_serial_;
    pointer_.shape_serial = shape.serial;
    shape_ = std::move(shape);
  }

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook listener_{};
  spa_source* first_picture_timer_ = nullptr;
  bool streaming_ = false;  // on PipeWire's thread only

  mutable std::mutex lock_;
  Condition changed_{"portal screen cast: changed"};
  std::uint32_t format_ = 0;
  std::uint32_t width_ = 0, height_ = 0;  // the negotiated size
  // The newest picture: the desktop's buffer it lies in, kept from the
  // desktop until a newer one comes (or the stream drops its buffers).
  pw_buffer* held_ = nullptr;
  Held held_at_;                 // in `held_`, or in `kept_` once it went back
  std::vector<std::uint8_t> kept_;
  std::uint64_t sequence_ = 0;
  bool ended_ = false;
  bool closed_by_desktop_ = false;
  std::string end_reason_;
  OwnedThread watcher_;
  guint closed_subscription_ = 0;
  StreamPointer pointer_;  // on the stream's pictures
  // The pointer's last places on the stream's pictures, the newest
  // numbered `trail_last_`.
  static constexpr std::size_t kTrailKept = 512;
  std::deque<std::pair<std::int32_t, std::int32_t>> trail_;
  std::uint64_t trail_last_ = 0;
  std::optional<cursor::CursorShape> shape_;
  std::uint64_t shape_serial_ = 0;
};

std::uint32_t property_u32(portal::PortalBus& bus, const char* name, std::uint32_t fallback,
                           const char* interface = kScreenCast) {
  portal::Variant v = bus.property(interface, name);
  if (!v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) return fallback;
  return g_variant_get_uint32(v.get());
}

}  // namespace

namespace {
// The remote-desktop portal's version as the last stream opened read it;
// -1 before any.
std::atomic<std::int64_t> remote_desktop_version{-1};
}  // namespace

std::optional<bool> remote_input_kept() {
  const std::int64_t v = remote_desktop_version.load();
  if (v < 0) return std::nullopt;
  return v >= 2;
}

void learn_remote_input_kept() {
  if (remote_desktop_version.load() >= 0) return;
  auto bus = portal::PortalBus::open();
  if (!bus) return;  // no portal to ask: it stays unknown
  std::int64_t unknown = -1;
  remote_desktop_version.compare_exchange_strong(unknown, property_u32(**bus, "version", 0, kRemoteDesktop));
}

std::shared_ptr<ScreenStream> active_stream() {
  std::lock_guard guard(active_lock);
  return active;
}

void set_active_stream(std::shared_ptr<ScreenStream> stream) {
  std::lock_guard guard(active_lock);
  active = std::move(stream);
}

Result<std::unique_ptr<ScreenStream>> ScreenStream::open(const StreamRequest& request) {
  using portal::Variant;
  const portal::AskingScope asking;
  PV_TRY_ASSIGN(std::unique_ptr<portal::PortalBus> bus, portal::PortalBus::open());
  const std::uint32_t version = property_u32(*bus, "version", 0);
  if (version == 0) return fail(Error(portal::missing_portal_words(), ErrorKind::Unsupported));
  const std::uint32_t sources = property_u32(*bus, "AvailableSourceTypes", kSourceMonitor);
  const std::uint32_t cursors = property_u32(*bus, "AvailableCursorModes", kCursorHidden);
  const std::uint32_t wanted_source = request.source == StreamSource::Window ? kSourceWindow : kSourceMonitor;
  if (!(sources & wanted_source)) {
    return fail(request.source == StreamSource::Window ? "the desktop does not offer windows to record"
                                                       : "the desktop does not offer monitors to record",
                ErrorKind::Unsupported);
  }
  // The pointer beside the pictures where the desktop offers it (its place
  // and shape go into the pointer track), else drawn into them.
  std::uint32_t cursor_mode = kCursorHidden;
  if (request.pointer_in_pictures) {
    cursor_mode = (cursors & kCursorEmbedded) ? kCursorEmbedded : (cursors & kCursorMetadata) ? kCursorMetadata : kCursorHidden;
  } else {
    cursor_mode = (cursors & kCursorMetadata) ? kCursorMetadata : (cursors & kCursorEmbedded) ? kCursorEmbedded : kCursorHidden;
  }

  // With the pointer and keyboard, one RemoteDesktop session carries the
  // pictures too, and the desktop asks the person once for both.
  const std::uint32_t desktop_input_version = property_u32(*bus, "version", 0, kRemoteDesktop);
  remote_desktop_version = desktop_input_version;
  const std::uint32_t input_version = request.with_input ? desktop_input_version : 0;
  const bool with_input = input_version > 0;
  if (request.with_input && !with_input) {
    log::line("portal", "the desktop offers no remote pointer and keyboard; recording without them");
  }
  PV_TRY_ASSIGN(portal::PortalSession session,
                portal::create_session(*bus, with_input ? kRemoteDesktop : kScreenCast, nullptr, request.cancel));

  if (with_input) {
    GVariantBuilder devices;
    g_variant_builder_init(&devices, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&devices, "{sv}", "types", g_variant_new_uint32(kKeyboard | kPointer));
    if (input_version >= 2 && request.source == StreamSource::Monitor) {
      // The grant is kept for the next take where the portal keeps one.
      g_variant_builder_add(&devices, "{sv}", "persist_mode", g_variant_new_uint32(2));
      if (!request.restore_token.empty())
        g_variant_builder_add(&devices, "{sv}", "restore_token", g_variant_new_string(request.restore_token.c_str()));
    }
    PV_TRY_ASSIGN(portal::Response chosen,
                  bus->request(kRemoteDesktop, "SelectDevices", g_variant_new("(o)", session.path().c_str()), &devices,
                               std::chrono::seconds(60), request.cancel));
    if (chosen.code != 0) return fail(portal::response_error(chosen, "choosing the pointer and keyboard"));
  }

  GVariantBuilder select;
  g_variant_builder_init(&select, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&select, "{sv}", "types", g_variant_new_uint32(wanted_source));
  g_variant_builder_add(&select, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  if (version >= 2) g_variant_builder_add(&select, "{sv}", "cursor_mode", g_variant_new_uint32(cursor_mode));
  if (version >= 4 && request.source == StreamSource::Monitor && !with_input) {
    // Kept until the person withdraws it, so that later takes ask no more.
    // A window is asked for afresh every time. A session with input keeps
    // its grant through its devices instead.
    g_variant_builder_add(&select, "{sv}", "persist_mode", g_variant_new_uint32(2));
    if (!request.restore_token.empty()) {
      g_variant_builder_add(&select, "{sv}", "restore_token", g_variant_new_string(request.restore_token.c_str()));
    }
  }
  PV_TRY_ASSIGN(portal::Response selected,
                bus->request(kScreenCast, "SelectSources", g_variant_new("(o)", session.path().c_str()), &select,
                             std::chrono::seconds(60), request.cancel));
  if (selected.code != 0) return fail(portal::response_error(selected, "choosing what to record"));

  GVariantBuilder start;
  g_variant_builder_init(&start, G_VARIANT_TYPE_VARDICT);
  // The person may take a while over the desktop's dialog.
  PV_TRY_ASSIGN(portal::Response started,
                bus->request(with_input ? kRemoteDesktop : kScreenCast, "Start",
                             g_variant_new("(os)", session.path().c_str(), ""), &start, std::chrono::minutes(5),
                             request.cancel));
  if (started.code != 0) return fail(portal::response_error(started, "recording the screen"));

  auto stream = std::make_unique<PipeWireStream>();
  stream->cursor_mode_ = version >= 2 ? cursor_mode : kCursorEmbedded;
  if (with_input) {
    std::uint32_t granted = 0;
    g_variant_lookup(started.results.get(), "devices", "u", &granted);
    stream->input_granted_ = (granted & (kKeyboard | kPointer)) == (kKeyboard | kPointer);
    if (!stream->input_granted_)
      log::line("portal", "the desktop granted the pictures without the pointer and keyboard");
  }
  GVariant* streams = g_variant_lookup_value(started.results.get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
  if (!streams || g_variant_n_children(streams) == 0) {
    if (streams) g_variant_unref(streams);
    return fail("the desktop portal granted no stream", ErrorKind::InvalidData);
  }
  std::uint32_t node = 0;
  GVariant* props = nullptr;
  g_variant_get_child(streams, 0, "(u@a{sv})", &node, &props);
  g_variant_unref(streams);
  std::int32_t px = 0, py = 0, sw = 0, sh = 0;
  g_variant_lookup(props, "position", "(ii)", &px, &py);
  g_variant_lookup(props, "size", "(ii)", &sw, &sh);
  g_variant_unref(props);
  stream->node_ = node;
  stream->window_ = request.source == StreamSource::Window;
  if (request.source == StreamSource::Monitor) {
    stream->bounds_.x = px;
    stream->bounds_.y = py;
  }
  stream->bounds_.width = static_cast<std::uint32_t>(std::max(sw, 0));
  stream->bounds_.height = static_cast<std::uint32_t>(std::max(sh, 0));
  const gchar* token = nullptr;
  if (g_variant_lookup(started.results.get(), "restore_token", "&s", &token) && token) stream->restore_token_ = token;

  // The PipeWire connection that may see the granted stream.
  GError* err = nullptr;
  GUnixFDList* fds = nullptr;
  GVariantBuilder open_options;
  g_variant_builder_init(&open_options, G_VARIANT_TYPE_VARDICT);
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus->connection(), std::string(portal::kPortalService).c_str(), std::string(portal::kPortalPath).c_str(),
      kScreenCast, "OpenPipeWireRemote", g_variant_new("(oa{sv})", session.path().c_str(), &open_options),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &fds, nullptr, &err);
  if (!reply) {
    std::string text = err ? err->message : "unknown error";
    g_clear_error(&err);
    return fail(Error(text).context("opening the screen's PipeWire connection"));
  }
  gint32 index = -1;
  g_variant_get(reply, "(h)", &index);
  g_variant_unref(reply);
  const int fd = fds ? g_unix_fd_list_get(fds, index, &err) : -1;
  if (fds) g_object_unref(fds);
  if (fd < 0) {
    g_clear_error(&err);
    return fail("the desktop portal gave no PipeWire connection", ErrorKind::InvalidData);
  }
  stream->bus_ = std::move(bus);
  stream->session_ = std::move(session);
  stream->watch_session();
  PV_TRY(stream->connect(fd, node));
  return std::unique_ptr<ScreenStream>(std::move(stream));
}

}  // namespace palvoro::platform::screen
