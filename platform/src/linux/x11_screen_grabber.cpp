// Grabs of the X root window, through MIT-SHM when the server offers it.

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <xcb/shm.h>

#include "platform/src/linux/x11_connection.h"
#include "platform/src/screen/screen_grabber.h"

namespace palvoro::platform::screen {

using x11::Reply;

struct ScreenGrabber::Impl {
  explicit Impl(x11::Connection conn) : x(std::move(conn)) {}
  ~Impl() { release_segment(); }

  x11::Connection x;
  bool shm_available = false;
  xcb_shm_seg_t seg = 0;
  int shm_id = -1;
  std::uint8_t* shm_addr = nullptr;
  std::size_t shm_size = 0;

  void release_segment() {
    if (shm_addr == nullptr) return;
    xcb_shm_detach(x.get(), seg);
    xcb_flush(x.get());
    shmdt(shm_addr);
    shm_addr = nullptr;
    shm_size = 0;
  }

  // A segment of at least `size` bytes attached to both sides. The segment is
  // marked for removal as soon as the server holds it, so that nothing is
  // left behind however this process ends.
  Status ensure_segment(std::size_t size) {
    if (shm_addr != nullptr && shm_size >= size) return ok();
    release_segment();
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return fail(Error::system(errno, "creating a shared-memory segment"));
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      int e = errno;
      shmctl(id, IPC_RMID, nullptr);
      return fail(Error::system(e, "attaching a shared-memory segment"));
    }
    xcb_shm_seg_t s = xcb_generate_id(x.get());
    Reply<xcb_generic_error_t> err(xcb_request_check(x.get(), xcb_shm_attach_checked(x.get(), s, id, 0)));
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
      shmdt(addr);
      return fail(fmt::format("the X server could not attach the shared memory (X error {})", err->error_code));
    }
    seg = s;
    shm_id = id;
    shm_addr = static_cast<std::uint8_t*>(addr);
    shm_size = size;
    return ok();
  }
};

ScreenGrabber::ScreenGrabber(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScreenGrabber::~ScreenGrabber() = default;

namespace {

// The root window's pixels must be 32 bits a pixel with blue in the lowest
// byte in memory order, which is what every true-colour X server on a
// little-endian machine gives at depth 24 or 32.
Status check_pixel_format(const x11::Connection& x) {
  const xcb_setup_t* setup = xcb_get_setup(x.get());
  xcb_screen_t* scr = x.screen();
  if (scr->root_depth != 24 && scr->root_depth != 32) {
    return fail(fmt::format("the X screen has depth {}; only 24 and 32 are read", scr->root_depth));
  }
  bool bpp32 = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == scr->root_depth && it.data->bits_per_pixel == 32) bpp32 = true;
  }
  if (!bpp32) return fail("the X screen does not store 32 bits a pixel");
  const bool little = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  for (auto d = xcb_screen_allowed_depths_iterator(scr); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != scr->root_visual) continue;
      const std::uint32_t red = little ? 0xff0000u : 0x0000ff00u;
      const std::uint32_t blue = little ? 0x0000ffu : 0xff000000u;
      if (v.data->red_mask == red && v.data->blue_mask == blue) return ok();
      return fail("the X screen's colour channels are not in blue, green, red order");
    }
  }
  return fail("the X screen's root visual was not found");
}

}  // namespace

Result<std::unique_ptr<ScreenGrabber>> ScreenGrabber::open() {
  PV_TRY_ASSIGN(x11::Connection conn, x11::Connection::open());
  PV_TRY(check_pixel_format(conn));
  auto impl = std::make_unique<Impl>(std::move(conn));
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(impl->x.get(), &xcb_shm_id);
  if (ext != nullptr && ext->present) {
    Reply<xcb_shm_query_version_reply_t> v(
        xcb_shm_query_version_reply(impl->x.get(), xcb_shm_query_version(impl->x.get()), nullptr));
    impl->shm_available = v != nullptr;
  }
  return std::unique_ptr<ScreenGrabber>(new ScreenGrabber(std::move(impl)));
}

std::uint32_t ScreenGrabber::desktop_width() const { return impl_->x.screen()->width_in_pixels; }
std::uint32_t ScreenGrabber::desktop_height() const { return impl_->x.screen()->height_in_pixels; }
bool ScreenGrabber::uses_shared_memory() const { return impl_->shm_available; }

Status ScreenGrabber::grab(const display::PixelRect& rect, std::vector<std::uint8_t>& out) {
  const std::int64_t right = std::int64_t{rect.x} + rect.width;
  const std::int64_t bottom = std::int64_t{rect.y} + rect.height;
  if (rect.width == 0 || rect.height == 0 || rect.x < 0 || rect.y < 0 || right > desktop_width() ||
      bottom > desktop_height()) {
    return fail(fmt::format("the rectangle {}x{} at ({}, {}) is not inside the {}x{} desktop", rect.width,
                            rect.height, rect.x, rect.y, desktop_width(), desktop_height()),
                ErrorKind::InvalidInput);
  }
  const std::size_t row = std::size_t{rect.width} * 4;
  const std::size_t size = row * rect.height;
  xcb_connection_t* c = impl_->x.get();
  const auto x = static_cast<std::int16_t>(rect.x);
  const auto y = static_cast<std::int16_t>(rect.y);
  const auto w = static_cast<std::uint16_t>(rect.width);
  const auto h = static_cast<std::uint16_t>(rect.height);

  const std::uint8_t* src = nullptr;
  Reply<xcb_get_image_reply_t> plain;
  if (impl_->shm_available) {
    if (auto s = impl_->ensure_segment(size); !s) {
      // A server that cannot share memory with us (another user, a remote
      // display) still answers the ordinary request.
      impl_->shm_available = false;
    }
  }
  if (impl_->shm_available) {
    xcb_generic_error_t* e = nullptr;
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, impl_->x.root(), x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, impl_->seg, 0), &e));
    Reply<xcb_generic_error_t> err(e);
    if (!r) {
      return fail(fmt::format("the X server refused the screen image (X error {})", err ? err->error_code : 0));
    }
    src = impl_->shm_addr;
  } else {
    xcb_generic_error_t* e = nullptr;
    plain.reset(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, impl_->x.root(), x, y, w, h, ~0u), &e));
    Reply<xcb_generic_error_t> err(e);
    if (!plain) {
      return fail(fmt::format("the X server refused the screen image (X error {})", err ? err->error_code : 0));
    }
    if (static_cast<std::size_t>(xcb_get_image_data_length(plain.get())) < size) {
      return fail("the X server sent a short screen image", ErrorKind::InvalidData);
    }
    src = xcb_get_image_data(plain.get());
  }
  out.resize(size);
  std::memcpy(out.data(), src, size);
  // The fourth byte of a depth-24 pixel is padding, not alpha.
  for (std::size_t i = 3; i < size; i += 4) out[i] = 255;
  return ok();
}

Status screen_capture_supported() {
  PV_TRY_ASSIGN(auto grabber, ScreenGrabber::open());
  (void)grabber;
  return ok();
}

}  // namespace palvoro::platform::screen
