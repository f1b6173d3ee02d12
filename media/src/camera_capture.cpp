#include "media/src/camera_capture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/src/camera/camera_system.h"
#include "media/src/media_clock.h"
#include "media/src/pixels.h"

namespace palvoro {

namespace pc = platform::camera;
namespace media = platform::media;
using Clock = std::chrono::steady_clock;

namespace {

// A sample whose pixels cannot be used is dropped; this many in one read and
// the next one is reported.
constexpr int kUnusableSamples = 30;
// A device time further than this from the media clock is not trusted.
constexpr int64_t kDeviceTimeTolerance = 10'000'000;

uint8_t format_of(media::Guid subtype) {
  if (subtype == media::guid::nv12) return 0;
  if (subtype == media::guid::yuy2) return 1;
  if (subtype == media::guid::mjpg) return 2;
  return 3;
}

// A text attribute, read strictly as the device list reads it: a missing
// value or one that is not valid UTF-16 is empty.
std::string text_of(const media::Attributes& a, media::Key key) {
  auto v = a.get_string(key);
  if (!v) return {};
  return media_runtime::from_utf16(*v, false).value_or("");
}

Result<std::vector<std::shared_ptr<pc::CameraDevice>>> enumerate_sources() {
  auto list = pc::system().enumerate();
  if (!list) return fail(media_runtime::platform_error(list.error()));
  std::vector<std::shared_ptr<pc::CameraDevice>> out;
  for (auto& d : *list) {
    if (d) out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

namespace camera {

std::string camera_hint(uint32_t code) {
  switch (code) {
    case pc::code::device_invalidated:
    case pc::code::device_preempted:
    case pc::code::hw_failed_start_streaming:
      return " (another app may be using the camera: close it, then try again)";
    case pc::code::access_denied:
      return " (check that this account may use the camera: it is usually in the \u201cvideo\u201d group)";
    default:
      return "";
  }
}

Result<std::vector<media_runtime::VideoSourceEntry>> list_devices() {
  PV_TRY(media_runtime::ensure_started());
  PV_TRY_ASSIGN(auto devices, enumerate_sources());
  std::vector<media::ActivatePtr> activates(devices.begin(), devices.end());
  std::span<const media::ActivatePtr> rest(activates);
  std::vector<media_runtime::VideoSourceEntry> out;
  while (auto entry = media_runtime::video_source_entry(rest)) out.push_back(std::move(*entry));
  return out;
}

std::optional<CameraMode> choose_mode(std::span<const CameraMode> modes, uint32_t max_height) {
  if (modes.empty()) return std::nullopt;
  std::vector<const CameraMode*> candidates;
  for (const auto& m : modes) {
    if (m.height <= max_height) candidates.push_back(&m);
  }
  if (candidates.empty()) {
    uint32_t lowest = modes.front().height;
    for (const auto& m : modes) lowest = std::min(lowest, m.height);
    for (const auto& m : modes) {
      if (m.height == lowest) candidates.push_back(&m);
    }
  }
  auto rate_class = [](double rate) {
    if (rate >= 23.5 && rate <= 31) return 0;
    if (rate > 31) return 1;
    return 2;
  };
  const CameraMode* best = candidates.front();
  for (const CameraMode* c : candidates) {
    if (c->height != best->height) {
      if (c->height > best->height) best = c;
      continue;
    }
    const int cc = rate_class(c->frame_rate), bc = rate_class(best->frame_rate);
    if (cc != bc) {
      if (cc < bc) best = c;
      continue;
    }
    if (c->format != best->format) {
      if (c->format < best->format) best = c;
      continue;
    }
    if (c->width > best->width) best = c;
  }
  return *best;
}

PreviewPicture preview_picture(std::span<const uint8_t> nv12, uint32_t w, uint32_t h, uint32_t largest_side) {
  const uint64_t m = std::max<uint32_t>(largest_side, 1);
  const uint64_t f = (static_cast<uint64_t>(std::max(w, h)) + m - 1) / m;
  const uint64_t g = f > 1 ? (f & ~uint64_t{1}) : 1;
  const uint64_t w1 = w / g, h1 = h / g;
  if (w1 < 2 || h1 < 2) return {};
  // The frame must hold its whole picture; a short one gives nothing.
  const uint64_t luma = static_cast<uint64_t>(w) * h;
  if (nv12.size() < luma + static_cast<uint64_t>(w) * (h / 2)) return {};
  const auto w2 = static_cast<uint32_t>(w1 & ~uint64_t{1});
  const auto h2 = static_cast<uint32_t>(h1 & ~uint64_t{1});
  std::vector<uint8_t> small(static_cast<size_t>(w2) * h2 * 3 / 2);
  for (uint32_t r = 0; r < h2; ++r) {
    const uint8_t* src = nv12.data() + static_cast<size_t>(r * g) * w;
    uint8_t* dst = small.data() + static_cast<size_t>(r) * w2;
    for (uint32_t c = 0; c < w2; ++c) dst[c] = src[c * g];
  }
  const uint8_t* uv = nv12.data() + luma;
  uint8_t* out_uv = small.data() + static_cast<size_t>(w2) * h2;
  for (uint32_t i = 0; i < h2 / 2; ++i) {
    const uint8_t* src = uv + static_cast<size_t>(i * g) * w;
    uint8_t* dst = out_uv + static_cast<size_t>(i) * w2;
    for (uint32_t j = 0; j < w2 / 2; ++j) {
      dst[2 * j] = src[2 * (j * g)];
      dst[2 * j + 1] = src[2 * (j * g) + 1];
    }
  }
  const YuvMatrix matrix = h >= 720 ? YuvMatrix::bt709(false) : YuvMatrix::bt601(false);
  auto bgra = yuv::nv12_to_bgra(yuv::SampleWidth::Nv12, std::span<const uint8_t>(small.data(), static_cast<size_t>(w2) * h2),
                                w2, std::span<const uint8_t>(out_uv, static_cast<size_t>(w2) * h2 / 2), w2, w2, h2,
                                matrix);
  if (!bgra) return {};
  for (size_t i = 0; i + 3 < bgra->size(); i += 4) std::swap((*bgra)[i], (*bgra)[i + 2]);
  return {std::move(*bgra), w2, h2};
}

}  // namespace camera

// ---------------------------------------------------------------------------

Camera::Camera(Camera&&) noexcept = default;
Camera& Camera::operator=(Camera&&) noexcept = default;

Camera::~Camera() {
  if (source_) source_->shutdown();
}

Result<Camera> Camera::open(const std::string& id, uint32_t max_height) {
  PV_TRY(media_runtime::ensure_started());
  PV_TRY_ASSIGN(auto devices, enumerate_sources());
  std::shared_ptr<pc::CameraDevice> device;
  for (auto& d : devices) {
    if (text_of(d->attributes(), media::attr::device_symbolic_link) == id) {
      device = d;
      break;
    }
  }
  if (!device) return fail("the chosen camera isn't connected");

  Camera cam;
  cam.name_ = text_of(device->attributes(), media::attr::device_friendly_name);
  auto source = device->activate_source();
  if (!source) {
    return fail("opening " + cam.name_ + " failed: " + source.error().display() + camera::camera_hint(source.error().code));
  }
  cam.source_ = std::move(*source);

  media::Attributes settings;
  PV_TRY(media_runtime::plain(settings.set_u32(pc::kEnableVideoProcessing, 1)));
  PV_TRY(media_runtime::plain(settings.set_u32(pc::kDisconnectOnShutdown, 1)));
  PV_TRY(media_runtime::plain(settings.set_u32(media::attr::low_latency, 1)));
  PV_TRY(media_runtime::with_step(cam.source_->create_reader(settings), "reading the camera"));

  for (uint32_t i = 0;; ++i) {
    auto type = cam.source_->native_media_type(i);
    if (!type) break;
    const uint64_t size = type->get_u64(media::attr::frame_size).value_or(0);
    const uint64_t rate = type->get_u64(media::attr::frame_rate).value_or(0);
    auto subtype = type->get_guid(media::attr::subtype);
    CameraMode m;
    m.native_index = i;
    m.width = media::high32(size);
    m.height = media::low32(size);
    m.format = subtype ? format_of(*subtype) : 3;
    const uint32_t num = media::high32(rate), den = media::low32(rate);
    if (m.width < 2 || m.height < 2 || den == 0) continue;
    m.frame_rate = static_cast<double>(num) / den;
    cam.modes_.push_back(m);
  }
  auto chosen = camera::choose_mode(cam.modes_, max_height);
  if (!chosen) return fail("the camera offers no video");

  PV_TRY_ASSIGN(auto native, media_runtime::plain(cam.source_->native_media_type(chosen->native_index)));
  PV_TRY(media_runtime::with_step(cam.source_->set_current_media_type(native), "choosing the camera's mode"));
  media::MediaType output;
  PV_TRY(media_runtime::plain(output.set_guid(media::attr::major_type, media::guid::video)));
  PV_TRY(media_runtime::plain(output.set_guid(media::attr::subtype, media::guid::nv12)));
  PV_TRY(media_runtime::plain(output.set_u64(media::attr::frame_size, media::pack2(chosen->width, chosen->height))));
  PV_TRY(media_runtime::with_step(cam.source_->set_current_media_type(output), "converting the camera's picture"));

  cam.frame_rate_ = chosen->frame_rate;
  cam.current_width_ = chosen->width;
  cam.current_height_ = chosen->height;
  cam.chosen_ = *chosen;
  cam.even_width_ = chosen->width & ~1u;
  cam.even_height_ = chosen->height & ~1u;
  return cam;
}

Result<CameraRead> Camera::read_frame(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  int unusable = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return CameraRead{CameraRead::Outcome::TimedOut, {}};
    auto read = source_->read_sample(left);
    if (!read) {
      const std::string hint = camera::camera_hint(read.error().code);
      if (!hint.empty()) return fail("reading " + name_ + " failed: " + read.error().display() + hint);
      return fail(Error(media_runtime::step_message("reading the camera", read.error())));
    }
    const int64_t clock = media_clock_now();
    if (read->flags & (pc::read_flags::error | pc::read_flags::end_of_stream)) {
      return CameraRead{CameraRead::Outcome::Ended, {}};
    }
    if (read->flags & pc::read_flags::current_media_type_changed) {
      PV_TRY_ASSIGN(auto type, media_runtime::plain(source_->current_media_type()));
      PV_TRY_ASSIGN(uint64_t size, media_runtime::plain(type.get_u64(media::attr::frame_size)));
      const uint32_t w = media::high32(size), h = media::low32(size);
      if (w >= 2 && h >= 2) {
        current_width_ = w;
        current_height_ = h;
        even_width_ = w & ~1u;
        even_height_ = h & ~1u;
      }
    }
    if (!read->sample) continue;

    int64_t time = clock;
    if (auto device = read->sample->attributes.get_u64(pc::kDeviceTimestamp)) {
      const auto t = static_cast<int64_t>(*device);
      if (std::llabs(t - clock) < kDeviceTimeTolerance) time = t;
    }

    // Pixels: one copy from the locked buffer into packed NV12, the pitch
    // removed and an odd last row or column cut.
    const uint32_t W = even_width_, H2 = even_height_, h = current_height_;
    auto copy = [&]() -> Result<std::vector<uint8_t>> {
      auto& buf = *read->sample->buffer;
      const uint64_t length = buf.current_length();
      const bool two_d = buf.has_2d();
      PV_TRY_ASSIGN(auto locked, media_runtime::plain(two_d ? buf.lock_2d() : buf.lock()));
      const uint64_t pitch = two_d ? static_cast<uint64_t>(std::max(locked.pitch, 0)) : current_width_;
      const uint64_t needed = static_cast<uint64_t>(h) * pitch + (H2 / 2) * pitch;
      // Every buffer must hold the rows that are copied, 2-D ones included:
      // a driver's length is the only bound there is.
      if (pitch < W || needed > length) {
        (void)buf.unlock();
        return fail("camera frame is smaller than expected");
      }
      std::vector<uint8_t> out(static_cast<size_t>(W) * H2 * 3 / 2);
      for (uint32_t r = 0; r < H2; ++r) {
        std::memcpy(out.data() + static_cast<size_t>(r) * W, locked.data + r * pitch, W);
      }
      const uint8_t* chroma = locked.data + h * pitch;
      uint8_t* uv = out.data() + static_cast<size_t>(W) * H2;
      for (uint32_t k = 0; k < H2 / 2; ++k) {
        std::memcpy(uv + static_cast<size_t>(k) * W, chroma + k * pitch, W);
      }
      PV_TRY(media_runtime::plain(buf.unlock()));
      return out;
    };
    auto pixels = copy();
    if (!pixels) {
      if (++unusable > kUnusableSamples) return fail(std::move(pixels.error()));
      continue;
    }
    return CameraRead{CameraRead::Outcome::Frame, CameraFrame{std::move(*pixels), time, W, H2}};
  }
}

}  // namespace palvoro
