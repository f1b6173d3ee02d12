// Grabs of the X root window, through MIT-SHM when the server offers it, and
// of windows' own pixmaps through Composite.

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

#include "platform/src/linux/x11_connection.h"
#include "platform/src/linux/x11_windows.h"
#include "platform/src/screen/capture_exclusion.h"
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

  bool composite_available = false;
  bool damage_available = false;
  bool subwindows_redirected = false;
  std::set<xcb_window_t> windows_redirected;
  // The exclusion mark's atom, looked for again at most once a second while
  // no client has made it.
  xcb_atom_t mark = XCB_ATOM_NONE;
  std::chrono::steady_clock::time_point next_mark_lookup{};
  bool last_composed = false;
  // The desktop's own window is left out (its icons with it), looked for
  // again at most once a second.
  bool leave_out_desktop = false;
  std::vector<xcb_window_t> desktops;
  std::chrono::steady_clock::time_point next_desktop_lookup{};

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

  // Reads w × h pixels at (x, y) of a drawable into `out` (packed, 4 bytes a
  // pixel, as the server stores them).
  Status read_drawable(xcb_drawable_t drawable, std::int16_t px, std::int16_t py, std::uint16_t w, std::uint16_t h,
                       std::vector<std::uint8_t>& out) {
    xcb_connection_t* c = x.get();
    const std::size_t size = std::size_t{w} * 4 * h;
    if (shm_available) {
      if (auto s = ensure_segment(size); !s) {
        // A server that cannot share memory with us (another user, a remote
        // display) still answers the ordinary request.
        shm_available = false;
      }
    }
    if (shm_available) {
      xcb_generic_error_t* e = nullptr;
      Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
          c, xcb_shm_get_image(c, drawable, px, py, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0), &e));
      Reply<xcb_generic_error_t> err(e);
      if (!r) {
        return fail(fmt::format("the X server refused the screen image (X error {})", err ? err->error_code : 0));
      }
      out.resize(size);
      std::memcpy(out.data(), shm_addr, size);
      return ok();
    }
    xcb_generic_error_t* e = nullptr;
    Reply<xcb_get_image_reply_t> plain(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, px, py, w, h, ~0u), &e));
    Reply<xcb_generic_error_t> err(e);
    if (!plain) {
      return fail(fmt::format("the X server refused the screen image (X error {})", err ? err->error_code : 0));
    }
    if (static_cast<std::size_t>(xcb_get_image_data_length(plain.get())) < size) {
      return fail("the X server sent a short screen image", ErrorKind::InvalidData);
    }
    out.resize(size);
    std::memcpy(out.data(), xcb_get_image_data(plain.get()), size);
    return ok();
  }

  xcb_atom_t exclusion_mark() {
    if (mark != XCB_ATOM_NONE) return mark;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_mark_lookup) return XCB_ATOM_NONE;
    next_mark_lookup = now + std::chrono::seconds(1);
    mark = x11::atom(x, x11::kCaptureExcludedAtom, true);
    return mark;
  }

  const std::vector<xcb_window_t>& desktop_windows(const std::vector<x11::TopWindow>& windows) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_desktop_lookup) {
      next_desktop_lookup = now + std::chrono::seconds(1);
      desktops = x11::desktop_windows(x, windows);
    }
    return desktops;
  }

  // Every top-level window gets a pixmap of its own; the server keeps
  // drawing the screen as before. Held until this connection closes.
  bool redirect_subwindows() {
    if (subwindows_redirected) return true;
    Reply<xcb_generic_error_t> err(xcb_request_check(
        x.get(), xcb_composite_redirect_subwindows_checked(x.get(), x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    subwindows_redirected = !err;
    return subwindows_redirected;
  }

  // The compositing manager that draws the screen, when one runs (the owner
  // of its selection): it blends windows with an alpha channel over what
  // lies beneath them, and paints the bare desktop itself; without one the
  // server copies windows' pixels as they are and paints the root window's
  // own background.
  xcb_window_t compositing_manager() {
    xcb_connection_t* c = x.get();
    if (cm_selection == XCB_ATOM_NONE) {
      int screen_number = 0;
      for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it), ++screen_number) {
        if (it.data->root == x.root()) break;
      }
      cm_selection = x11::atom(x, fmt::format("_NET_WM_CM_S{}", screen_number), false);
      if (cm_selection == XCB_ATOM_NONE) return XCB_NONE;
    }
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm_selection), nullptr));
    return r ? r->owner : xcb_window_t(XCB_NONE);
  }

  // The desktop's background picture, when its owner published one the way
  // wallpaper programs do (_XROOTPMAP_ID, else ESETROOT_PMAP_ID): a pixmap
  // of the screen's depth, tiled from the desktop's corner when it is
  // smaller than the screen. Its pixels are read when it is first seen and
  // again every few seconds (a new picture comes as a new pixmap).
  struct Picture {
    xcb_pixmap_t id = XCB_NONE;
    std::uint16_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::chrono::steady_clock::time_point read_at{};
    // Whether the bare desktop showed it when last looked at (a compositing
    // manager that paints a wallpaper of its own, or reads only some of the
    // properties, shows another).
    bool shown = true;
  };
  Picture published;
  const Picture* published_background() {
    xcb_connection_t* c = x.get();
    if (picture_properties[0] == XCB_ATOM_NONE) {
      picture_properties[0] = x11::atom(x, "_XROOTPMAP_ID", false);
      picture_properties[1] = x11::atom(x, "ESETROOT_PMAP_ID", false);
    }
    xcb_get_property_cookie_t asked[2];
    for (int i = 0; i < 2; ++i) {
      asked[i] = xcb_get_property(c, 0, x.root(), picture_properties[i], XCB_ATOM_PIXMAP, 0, 1);
    }
    xcb_pixmap_t id = XCB_NONE;
    for (const auto& cookie : asked) {
      Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
      if (id != XCB_NONE || !r || r->type != XCB_ATOM_PIXMAP || r->format != 32 ||
          xcb_get_property_value_length(r.get()) < 4) {
        continue;
      }
      id = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(r.get()));
    }
    if (id == XCB_NONE) return nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (id == published.id && !published.pixels.empty() && now - published.read_at < std::chrono::seconds(5)) {
      return &published;
    }
    if (id != published.id) {
      // A published pixmap its owner has freed since answers nothing.
      Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
      published = Picture{};
      if (!g || (g->depth != 24 && g->depth != 32) || g->width == 0 || g->height == 0 ||
          std::size_t{g->width} * g->height > kMaxPicturePixels) {
        return nullptr;
      }
      published.id = id;
      published.width = g->width;
      published.height = g->height;
    }
    published.read_at = now;
    if (!read_drawable(id, 0, 0, published.width, published.height, published.pixels)) {
      published = Picture{};
      return nullptr;
    }
    return &published;
  }
  static constexpr std::size_t kMaxPicturePixels = std::size_t{8192} * 8192;

  // The root window's own background as the server paints it, for a desktop
  // that publishes no picture. X has no request that reads it; the server
  // paints it into a window of ours whose background is its parent's
  // (ParentRelative) and whose pixels go to a pixmap of its own that
  // nothing shows (Composite, redirected by us alone). That window lies in
  // a holder on the root with an empty shape: nothing on screen, no input,
  // and a compositing manager started later redirects only the holder, so
  // it is not refused. (While a manager runs the screen shows the manager's
  // own painting, and the server paints nothing into this window.) Both go
  // with this connection.
  struct BackgroundWindow {
    xcb_window_t holder = XCB_NONE, window = XCB_NONE;
    xcb_pixmap_t pixmap = XCB_NONE;
    std::uint16_t width = 0, height = 0;
    bool failed = false;
  };
  BackgroundWindow background;

  void drop_background_window() {
    xcb_connection_t* c = x.get();
    if (background.pixmap != XCB_NONE) xcb_free_pixmap(c, background.pixmap);
    if (background.holder != XCB_NONE) xcb_destroy_window(c, background.holder);
    background = BackgroundWindow{};
  }

  bool ensure_background_window() {
    xcb_screen_t* scr = x.screen();
    if (background.failed) return false;
    if (background.pixmap != XCB_NONE && background.width == scr->width_in_pixels &&
        background.height == scr->height_in_pixels) {
      return true;
    }
    drop_background_window();
    xcb_connection_t* c = x.get();
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (shape == nullptr || !shape->present) {
      background.failed = true;  // it could not be kept off the screen
      return false;
    }
    const std::uint16_t w = scr->width_in_pixels, h = scr->height_in_pixels;
    const xcb_window_t holder = xcb_generate_id(c), window = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, holder, x.root(), 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, holder, 0, 0, 0,
                         nullptr);
    static constexpr std::string_view kName = "Palvoro desktop background";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, holder, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(kName.size()), kName.data());
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, holder, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, values);
    background.holder = holder;
    background.window = window;
    Reply<xcb_generic_error_t> refused(xcb_request_check(
        c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_MANUAL)));
    if (refused) {
      drop_background_window();
      background.failed = true;
      return false;
    }
    xcb_map_window(c, window);
    xcb_map_window(c, holder);
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, holder, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    Reply<xcb_generic_error_t> unnamed(
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
    if (unnamed) {
      drop_background_window();
      background.failed = true;
      return false;
    }
    background.pixmap = pixmap;
    background.width = w;
    background.height = h;
    return true;
  }


  Status compose_around_marked(const display::PixelRect& rect, std::vector<std::uint8_t>& out);
  // The steps of `compose_around_marked`.
  std::vector<x11::Box> marked_holes(const std::vector<x11::TopWindow>& windows, const x11::Box& frame);
  // What the screen shows where no window lies.
  struct BareDesktop {
    bool blend = false;              // a compositing manager blends the windows
    const Picture* picture = nullptr;  // the published wallpaper, tiled
    bool window_background = false;  // the root's background, through a window of ours
    std::optional<std::uint32_t> fill;
  };
  BareDesktop bare_desktop(const std::vector<x11::TopWindow>& windows, const x11::Box& frame, bool desktop_left_out,
                           const std::vector<std::uint8_t>& out);
  void paint_bare_desktop(const x11::Box& hole, const BareDesktop& bare, const x11::Box& frame,
                          std::vector<std::uint8_t>& piece, std::vector<std::uint8_t>& out);
  void paint_windows_in_hole(const x11::Box& hole, const std::vector<const x11::TopWindow*>& painted,
                             const std::vector<std::vector<x11::Box>>& painted_shapes, bool blend,
                             const x11::Box& frame, std::vector<std::uint8_t>& piece, std::vector<std::uint8_t>& out);
  // A window asked to draw parts of itself again, and what of them it has
  // yet to draw (desktop boxes).
  struct Repaint {
    xcb_damage_damage_t damage = 0;
    std::int64_t origin_x = 0, origin_y = 0;  // its inside's corner on the desktop
    std::vector<x11::Box> left;
  };
  void prepare_grabs(const display::PixelRect& rect);
  void draw_again(xcb_window_t window, const x11::Box& window_box, const std::vector<x11::Box>& parts, int depth,
                  std::vector<Repaint>& pending);
  void wait_for_damage(std::vector<Repaint>& pending, std::chrono::steady_clock::time_point deadline);

  xcb_atom_t cm_selection = XCB_ATOM_NONE;
  xcb_atom_t picture_properties[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
};

namespace {

using x11::Box;

// Paints the part `area` of `piece` (packed pixels of `box`) into `out`
// (packed pixels of `frame`): with `alpha` its premultiplied pixels over what
// is there (as a compositing manager shows a window with an alpha channel),
// else copied as they are.
void paint_piece(const std::vector<std::uint8_t>& piece, const Box& box, const Box& area, bool alpha,
                 const Box& frame, std::vector<std::uint8_t>& out) {
  const std::size_t w = static_cast<std::size_t>(box.right - box.left);
  const std::size_t n = static_cast<std::size_t>(area.right - area.left) * 4;
  const std::size_t frame_w = static_cast<std::size_t>(frame.right - frame.left);
  for (std::int64_t y = area.top; y < area.bottom; ++y) {
    const std::uint8_t* src =
        piece.data() + (static_cast<std::size_t>(y - box.top) * w + static_cast<std::size_t>(area.left - box.left)) * 4;
    std::uint8_t* dst = out.data() + (static_cast<std::size_t>(y - frame.top) * frame_w +
                                      static_cast<std::size_t>(area.left - frame.left)) * 4;
    if (!alpha) {
      std::memcpy(dst, src, n);
      continue;
    }
    for (std::size_t i = 0; i < n; i += 4) {
      const unsigned keep = 255u - src[i + 3];
      for (int k = 0; k < 3; ++k) dst[i + k] = static_cast<std::uint8_t>(src[i + k] + (dst[i + k] * keep + 127) / 255);
    }
  }
}

void fill_box(const Box& box, std::uint32_t bgrx, const Box& frame, std::vector<std::uint8_t>& out) {
  const std::size_t frame_w = static_cast<std::size_t>(frame.right - frame.left);
  for (std::int64_t y = box.top; y < box.bottom; ++y) {
    std::uint8_t* row = out.data() + (static_cast<std::size_t>(y - frame.top) * frame_w +
                                      static_cast<std::size_t>(box.left - frame.left)) * 4;
    for (std::int64_t x = box.left; x < box.right; ++x, row += 4) std::memcpy(row, &bgrx, 4);
  }
}

// A pixel of the bare desktop as a grab shows it: B, G, R as one word.
struct BareSample {
  std::int64_t x = 0, y = 0;
  std::uint32_t colour = 0;
};

// The pixels of the grab `out` of `frame` that no window lies over, every
// 16th pixel of every 16th row.
std::vector<BareSample> bare_samples(const std::vector<x11::TopWindow>& windows, const Box& frame,
                                     const std::vector<std::uint8_t>& out) {
  constexpr std::int64_t kStep = 16;
  const std::size_t frame_w = static_cast<std::size_t>(frame.right - frame.left);
  std::vector<BareSample> samples;
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  for (std::int64_t y = frame.top + kStep / 2; y < frame.bottom; y += kStep) {
    covered.clear();
    for (const x11::TopWindow& w : windows) {
      const Box b = x11::box_of(w);
      if (y >= b.top && y < b.bottom) covered.emplace_back(b.left, b.right);
    }
    for (std::int64_t x = frame.left + kStep / 2; x < frame.right; x += kStep) {
      const bool under = std::any_of(covered.begin(), covered.end(),
                                     [x](const auto& span) { return x >= span.first && x < span.second; });
      if (under) continue;
      std::uint32_t v;
      std::memcpy(&v, out.data() + (static_cast<std::size_t>(y - frame.top) * frame_w +
                                    static_cast<std::size_t>(x - frame.left)) * 4, 4);
      samples.push_back({x, y, v & 0x00ffffffu});
    }
  }
  return samples;
}

// The colour most of the samples show.
std::optional<std::uint32_t> most_common(const std::vector<BareSample>& samples) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> counts;  // colour, times seen
  for (const BareSample& s : samples) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == s.colour; });
    if (it != counts.end()) {
      ++it->second;
    } else if (counts.size() < 64) {
      counts.emplace_back(s.colour, 1);
    }
  }
  if (counts.empty()) return std::nullopt;
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

// The flat colour a compositing manager paints the bare desktop with when no
// picture is published, as last seen by any grab of this process while the
// same manager ran. When none of the bare desktop has been seen yet (our own
// window covers all of it), the grey that the managers of the xcompmgr
// family paint; X offers no way to read what the manager paints beneath a
// window.
std::uint32_t compositor_fill(xcb_window_t manager, std::optional<std::uint32_t> seen) {
  static std::mutex mutex;
  static xcb_window_t seen_under = XCB_NONE;
  static std::uint32_t colour = 0;
  std::lock_guard lock(mutex);
  if (seen) {
    seen_under = manager;
    colour = *seen;
  }
  return seen_under == manager ? colour : 0x808080u;
}

}  // namespace

// The parts of the frame the marked windows cover (by their shapes where
// they have one), and where one of ours was unmapped a moment ago.
std::vector<Box> ScreenGrabber::Impl::marked_holes(const std::vector<x11::TopWindow>& windows, const Box& frame) {
  std::vector<Box> holes;
  std::vector<const x11::TopWindow*> shaped_marked;
  for (const x11::TopWindow& w : windows) {
    if (!w.excluded || x11::intersect(x11::box_of(w), frame).empty()) continue;
    if (w.shaped) {
      shaped_marked.push_back(&w);
    } else {
      holes.push_back(x11::intersect(x11::box_of(w), frame));
    }
  }
  for (const std::vector<Box>& shape : x11::shape_rectangles(x, shaped_marked)) {
    std::vector<Box> inside;
    for (const Box& b : shape) {
      if (Box part = x11::intersect(b, frame); !part.empty()) inside.push_back(part);
    }
    for (const Box& b : x11::cover_boxes(inside, 4)) holes.push_back(b);
  }
  // Where one of ours was unmapped a moment ago the screen may still show it.
  for (const display::PixelRect& r : recently_unmapped_own_panels()) {
    const Box gone{r.x, r.y, std::int64_t{r.x} + r.width, std::int64_t{r.y} + r.height};
    if (Box part = x11::intersect(gone, frame); !part.empty()) holes.push_back(part);
  }
  return holes;
}

// The bare desktop as the screen shows it: without a compositing manager
// the server paints the root window's background, which a window of ours
// shows us too; a compositing manager paints the published picture, else
// a colour of its own.
ScreenGrabber::Impl::BareDesktop ScreenGrabber::Impl::bare_desktop(const std::vector<x11::TopWindow>& windows,
                                                                   const Box& frame, bool desktop_left_out,
                                                                   const std::vector<std::uint8_t>& out) {
  BareDesktop bare;
  const xcb_window_t manager = compositing_manager();
  bare.blend = manager != XCB_NONE;
  const Picture* picture = desktop_left_out ? published_background() : nullptr;
  bare.window_background = picture == nullptr && !bare.blend && ensure_background_window();
  if (!desktop_left_out && !bare.window_background) picture = published_background();
  if (bare.blend && !(desktop_left_out && picture != nullptr)) {
    const std::vector<BareSample> samples = bare_samples(windows, frame, out);
    if (picture != nullptr && !samples.empty()) {
      std::size_t same = 0;
      for (const BareSample& b : samples) {
        std::uint32_t v;
        std::memcpy(&v, picture->pixels.data() + (static_cast<std::size_t>(b.y % picture->height) * picture->width +
                                                  static_cast<std::size_t>(b.x % picture->width)) * 4, 4);
        same += (v & 0x00ffffffu) == b.colour;
      }
      published.shown = same * 10 >= samples.size() * 9;
    }
    if (picture != nullptr && !picture->shown) picture = nullptr;
    if (picture == nullptr) bare.fill = compositor_fill(manager, most_common(samples));
  }
  bare.picture = picture;
  return bare;
}

void ScreenGrabber::Impl::paint_bare_desktop(const Box& hole, const BareDesktop& bare, const Box& frame,
                                             std::vector<std::uint8_t>& piece, std::vector<std::uint8_t>& out) {
  xcb_connection_t* c = x.get();
  const Picture* picture = bare.picture;
  const auto hole_w = static_cast<std::uint16_t>(hole.right - hole.left);
  const auto hole_h = static_cast<std::uint16_t>(hole.bottom - hole.top);
  bool painted_background = false;
  if (bare.window_background) {
    // Painted afresh each time: X tells nobody when the root's background
    // changes.
    xcb_clear_area(c, 0, background.window, static_cast<std::int16_t>(hole.left),
                   static_cast<std::int16_t>(hole.top), hole_w, hole_h);
    painted_background = static_cast<bool>(read_drawable(background.pixmap, static_cast<std::int16_t>(hole.left),
                                                         static_cast<std::int16_t>(hole.top), hole_w, hole_h,
                                                         piece));
    if (painted_background) paint_piece(piece, hole, hole, false, frame, out);
  } else if (picture != nullptr) {
    const std::size_t frame_w = static_cast<std::size_t>(frame.right - frame.left);
    for (std::int64_t y = hole.top; y < hole.bottom; ++y) {
      const std::uint8_t* src =
          picture->pixels.data() + static_cast<std::size_t>(y % picture->height) * picture->width * 4;
      std::uint8_t* dst = out.data() + (static_cast<std::size_t>(y - frame.top) * frame_w +
                                        static_cast<std::size_t>(hole.left - frame.left)) * 4;
      for (std::int64_t px = hole.left; px < hole.right;) {
        // Whole runs of the picture's row at a time.
        const std::size_t from = static_cast<std::size_t>(px % picture->width);
        const std::size_t n = std::min<std::size_t>(picture->width - from, static_cast<std::size_t>(hole.right - px));
        std::memcpy(dst, src + from * 4, n * 4);
        dst += n * 4;
        px += static_cast<std::int64_t>(n);
      }
    }
    painted_background = true;
  } else if (bare.fill) {
    fill_box(hole, *bare.fill, frame, out);
    painted_background = true;
  }
  if (!painted_background) fill_box(hole, 0, frame, out);  // nothing else to go by
}

void ScreenGrabber::Impl::paint_windows_in_hole(const Box& hole, const std::vector<const x11::TopWindow*>& painted,
                                                const std::vector<std::vector<Box>>& painted_shapes, bool blend,
                                                const Box& frame, std::vector<std::uint8_t>& piece,
                                                std::vector<std::uint8_t>& out) {
  xcb_connection_t* c = x.get();
  std::size_t shaped_index = 0;
  for (const x11::TopWindow* w : painted) {
    const std::vector<Box>* shape = w->shaped ? &painted_shapes[shaped_index++] : nullptr;
    const Box part = x11::intersect(x11::box_of(*w), hole);
    if (part.empty()) continue;
    if (shape != nullptr &&
        std::none_of(shape->begin(), shape->end(), [&](const Box& b) { return !x11::intersect(b, part).empty(); })) {
      continue;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    Reply<xcb_generic_error_t> err(
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, w->id, pixmap)));
    // A window the server does not keep apart (it went away meanwhile)
    // leaves what lies beneath it.
    if (err) continue;
    Status read = read_drawable(pixmap, static_cast<std::int16_t>(part.left - w->x),
                                static_cast<std::int16_t>(part.top - w->y),
                                static_cast<std::uint16_t>(part.right - part.left),
                                static_cast<std::uint16_t>(part.bottom - part.top), piece);
    xcb_free_pixmap(c, pixmap);
    if (!read) continue;
    const bool alpha = blend && w->depth == 32;
    if (shape == nullptr) {
      paint_piece(piece, part, part, alpha, frame, out);
    } else {
      for (const Box& b : *shape) {
        if (Box inside = x11::intersect(b, part); !inside.empty()) paint_piece(piece, part, inside, alpha, frame, out);
      }
    }
  }
}

// The grab of `rect` is in `out` already. Every marked window's part of it
// (the boxes of its shape when it is shaped) is painted again from what
// lies beneath it and above it: first the bare desktop as the screen shows
// it there, then, bottom of the stack first, every other shown window's own
// pixmap, each the way the screen shows it (inside its shape when it has
// one). The bare desktop is, without a compositing manager, the root
// window's background as the server paints it; with one, the published
// background picture it paints, else the flat colour it paints the bare
// desktop with, as the rest of the grab shows it.
//
// With the desktop's icons left out, the desktop's own window counts as
// marked, and the bare desktop beneath it is the wallpaper the desktop
// publishes, else the root window's background, else the compositing
// manager's colour: its own picture cannot be had without the icons.
Status ScreenGrabber::Impl::compose_around_marked(const display::PixelRect& rect, std::vector<std::uint8_t>& out) {
  last_composed = false;
  if (!composite_available) return ok();
  const xcb_atom_t m = exclusion_mark();
  if (m == XCB_ATOM_NONE && !leave_out_desktop) return ok();
  std::vector<x11::TopWindow> windows = x11::top_level_windows(x, m, true);
  bool desktop_left_out = false;
  if (leave_out_desktop) {
    const std::vector<xcb_window_t>& ids = desktop_windows(windows);
    for (x11::TopWindow& w : windows) {
      if (std::find(ids.begin(), ids.end(), w.id) == ids.end()) continue;
      w.excluded = true;
      desktop_left_out = true;
    }
  }
  const Box frame{rect.x, rect.y, std::int64_t{rect.x} + rect.width, std::int64_t{rect.y} + rect.height};
  const std::vector<Box> holes = marked_holes(windows, frame);
  if (holes.empty()) return ok();
  if (!redirect_subwindows()) return ok();

  // The other windows that show in a hole, with their shapes where they
  // have one.
  std::vector<const x11::TopWindow*> painted;
  for (const x11::TopWindow& w : windows) {
    if (w.excluded || (w.depth != 24 && w.depth != 32)) continue;
    const Box b = x11::box_of(w);
    if (std::any_of(holes.begin(), holes.end(), [&](const Box& h) { return !x11::intersect(b, h).empty(); })) {
      painted.push_back(&w);
    }
  }
  std::vector<const x11::TopWindow*> shaped_painted;
  for (const x11::TopWindow* w : painted) {
    if (w->shaped) shaped_painted.push_back(w);
  }
  const std::vector<std::vector<Box>> painted_shapes = x11::shape_rectangles(x, shaped_painted);

  std::vector<std::uint8_t> piece;
  const BareDesktop bare = bare_desktop(windows, frame, desktop_left_out, out);
  for (const Box& hole : holes) {
    paint_bare_desktop(hole, bare, frame, piece, out);
    paint_windows_in_hole(hole, painted, painted_shapes, bare.blend, frame, piece, out);
  }
  last_composed = true;
  return ok();
}

// Every top-level window gets a pixmap of its own now, so that no later
// grab redirects them while one of ours lies over another window: the
// server starts a new pixmap as a copy of what the screen shows there, our
// window included, and the program beneath is not asked to draw that part
// again. Without a compositing manager (one keeps every window's pixmap
// already) the parts that lay under our windows, or where one was just
// unmapped, are cleared with exposures, so that their programs draw them
// again, and the first grab waits until the windows that show there have
// drawn all of those parts (the damage they report), or for a second
// when a program draws nothing.
void ScreenGrabber::Impl::prepare_grabs(const display::PixelRect& rect) {
  if (!composite_available || subwindows_redirected) return;
  const xcb_atom_t m = exclusion_mark();
  if (m == XCB_ATOM_NONE) return;  // nothing of ours is left out: no place is composed
  std::vector<x11::TopWindow> windows = x11::top_level_windows(x, m, true);
  if (!redirect_subwindows()) return;
  if (!damage_available || compositing_manager() != XCB_NONE) return;
  const Box frame{rect.x, rect.y, std::int64_t{rect.x} + rect.width, std::int64_t{rect.y} + rect.height};
  std::vector<Box> covered;
  for (const x11::TopWindow& w : windows) {
    if (!w.excluded) continue;
    if (Box part = x11::intersect(x11::box_of(w), frame); !part.empty()) covered.push_back(part);
  }
  for (const display::PixelRect& r : recently_unmapped_own_panels()) {
    const Box gone{r.x, r.y, std::int64_t{r.x} + r.width, std::int64_t{r.y} + r.height};
    if (Box part = x11::intersect(gone, frame); !part.empty()) covered.push_back(part);
  }
  if (covered.empty()) return;
  std::vector<Repaint> pending;
  for (const x11::TopWindow& w : windows) {
    if (w.excluded) continue;
    const Box b = x11::box_of(w);
    std::vector<Box> parts;
    for (const Box& h : covered) {
      if (Box part = x11::intersect(b, h); !part.empty()) parts.push_back(part);
    }
    if (parts.empty()) continue;
    draw_again(w.id, Box{w.x + w.border, w.y + w.border, b.right - w.border, b.bottom - w.border}, parts, 0, pending);
  }
  if (pending.empty()) return;
  // What the server itself damaged (the window given its pixmap, a
  // background painted by the clearing) is not the program's drawing: once
  // the server has done the requests, it is dropped, and the wait is for
  // what comes after.
  xcb_connection_t* c = x.get();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  while (Reply<xcb_generic_event_t> e{xcb_poll_for_event(c)}) {
  }
  for (const Repaint& r : pending) xcb_damage_subtract(c, r.damage, XCB_NONE, XCB_NONE);
  xcb_flush(c);
  wait_for_damage(pending, std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

// Clears `parts` (desktop boxes) of the window, whose inside lies at
// `window_box`, with exposures, and goes on into its shown children (a
// window manager's frame holds the program's window one or two levels
// down). Where the window itself shows, not a child, its drawing is watched
// (a damage object made before the clearing, so that none of it goes
// unseen).
void ScreenGrabber::Impl::draw_again(xcb_window_t window, const Box& window_box, const std::vector<Box>& parts,
                                     int depth, std::vector<Repaint>& pending) {
  xcb_connection_t* c = x.get();
  std::vector<Box> mine;
  for (const Box& p : parts) {
    if (Box inside = x11::intersect(p, window_box); !inside.empty()) mine.push_back(inside);
  }
  if (mine.empty()) return;
  struct Child {
    xcb_window_t id;
    Box box;
  };
  std::vector<Child> children;
  if (depth < 3) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (tree) {
      const xcb_window_t* kids = xcb_query_tree_children(tree.get());
      const int n = std::min(xcb_query_tree_children_length(tree.get()), 64);
      std::vector<xcb_get_window_attributes_cookie_t> attributes;
      std::vector<xcb_get_geometry_cookie_t> geometries;
      for (int i = 0; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, kids[i]));
        geometries.push_back(xcb_get_geometry(c, kids[i]));
      }
      for (int i = 0; i < n; ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometries[i], nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const std::int64_t left = window_box.left + g->x + g->border_width;
        const std::int64_t top = window_box.top + g->y + g->border_width;
        children.push_back({kids[i], Box{left, top, left + g->width, top + g->height}});
      }
    }
  }
  // What of the parts this window shows itself.
  std::vector<Box> own = mine, rest;
  for (const Child& k : children) {
    rest.clear();
    for (const Box& b : own) x11::subtract(b, k.box, rest);
    own.swap(rest);
  }
  if (!own.empty()) {
    Repaint r;
    r.damage = xcb_generate_id(c);
    r.origin_x = window_box.left;
    r.origin_y = window_box.top;
    r.left = own;
    xcb_damage_create(c, r.damage, window, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    pending.push_back(std::move(r));
  }
  for (const Box& p : mine) {
    xcb_clear_area(c, 1, window, static_cast<std::int16_t>(p.left - window_box.left),
                   static_cast<std::int16_t>(p.top - window_box.top), static_cast<std::uint16_t>(p.right - p.left),
                   static_cast<std::uint16_t>(p.bottom - p.top));
  }
  // Children are listed bottom first: what a child's later siblings cover of
  // it does not show.
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::vector<Box> shown = mine;
    for (std::size_t j = i + 1; j < children.size() && !shown.empty(); ++j) {
      rest.clear();
      for (const Box& b : shown) x11::subtract(b, children[j].box, rest);
      shown.swap(rest);
    }
    if (!shown.empty()) draw_again(children[i].id, children[i].box, shown, depth + 1, pending);
  }
}

// Waits until every watched window has drawn all of its parts, or the
// deadline passes; the damage objects go.
void ScreenGrabber::Impl::wait_for_damage(std::vector<Repaint>& pending,
                                          std::chrono::steady_clock::time_point deadline) {
  xcb_connection_t* c = x.get();
  const std::uint8_t notify = xcb_get_extension_data(c, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
  std::vector<xcb_damage_damage_t> all;
  for (const Repaint& r : pending) all.push_back(r.damage);
  std::vector<Box> rest;
  while (!pending.empty() && !xcb_connection_has_error(c)) {
    while (Reply<xcb_generic_event_t> e{xcb_poll_for_event(c)}) {
      if ((e->response_type & 0x7f) != notify) continue;
      const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(e.get());
      for (Repaint& r : pending) {
        if (r.damage != d->damage) continue;
        const Box drawn{r.origin_x + d->area.x, r.origin_y + d->area.y, r.origin_x + d->area.x + d->area.width,
                        r.origin_y + d->area.y + d->area.height};
        rest.clear();
        for (const Box& b : r.left) x11::subtract(b, drawn, rest);
        r.left.swap(rest);
      }
    }
    std::erase_if(pending, [](const Repaint& r) { return r.left.empty(); });
    if (pending.empty()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    (void)::poll(&fd, 1, static_cast<int>(wait));
  }
  for (xcb_damage_damage_t d : all) xcb_damage_destroy(c, d);
  xcb_flush(c);
  pending.clear();
}

void ScreenGrabber::prepare_grabs(const display::PixelRect& rect) {
  if (impl_) impl_->prepare_grabs(rect);
}

ScreenGrabber::ScreenGrabber(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Here, where the X grabber's state is complete: a grabber over the
// desktop's stream has none of it.
ScreenGrabber::ScreenGrabber(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}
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
  const xcb_query_extension_reply_t* comp = xcb_get_extension_data(impl->x.get(), &xcb_composite_id);
  if (comp != nullptr && comp->present) {
    // Window pixmaps came with version 0.2.
    Reply<xcb_composite_query_version_reply_t> v(xcb_composite_query_version_reply(
        impl->x.get(), xcb_composite_query_version(impl->x.get(), 0, 4), nullptr));
    impl->composite_available = v != nullptr && (v->major_version > 0 || v->minor_version >= 2);
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(impl->x.get(), &xcb_damage_id);
  if (damage != nullptr && damage->present) {
    Reply<xcb_damage_query_version_reply_t> v(
        xcb_damage_query_version_reply(impl->x.get(), xcb_damage_query_version(impl->x.get(), 1, 1), nullptr));
    impl->damage_available = v != nullptr;
  }
  return std::unique_ptr<ScreenGrabber>(new ScreenGrabber(std::move(impl)));
}

std::uint32_t ScreenGrabber::desktop_width() const {
  if (stream_) return static_cast<std::uint32_t>(stream_bounds().x) + stream_bounds().width;
  return impl_->x.screen()->width_in_pixels;
}
std::uint32_t ScreenGrabber::desktop_height() const {
  if (stream_) return static_cast<std::uint32_t>(stream_bounds().y) + stream_bounds().height;
  return impl_->x.screen()->height_in_pixels;
}
bool ScreenGrabber::uses_shared_memory() const { return stream_ ? true : impl_->shm_available; }

Status ScreenGrabber::grab(const display::PixelRect& rect, std::vector<std::uint8_t>& out) {
  if (stream_) return grab_stream(rect, out);
  const std::int64_t right = std::int64_t{rect.x} + rect.width;
  const std::int64_t bottom = std::int64_t{rect.y} + rect.height;
  if (rect.width == 0 || rect.height == 0 || rect.x < 0 || rect.y < 0 || right > desktop_width() ||
      bottom > desktop_height()) {
    return fail(fmt::format("the rectangle {}x{} at ({}, {}) is not inside the {}x{} desktop", rect.width,
                            rect.height, rect.x, rect.y, desktop_width(), desktop_height()),
                ErrorKind::InvalidInput);
  }
  PV_TRY(impl_->read_drawable(impl_->x.root(), static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                              static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height), out));
  PV_TRY(impl_->compose_around_marked(rect, out));
  // The fourth byte of a depth-24 pixel is padding, not alpha.
  for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return ok();
}

Result<std::optional<display::PixelRect>> ScreenGrabber::grab_window(std::uint32_t window, std::vector<std::uint8_t>& out) {
  // The desktop's window stream shows the window the person chose.
  if (stream_) return grab_stream_window(out);
  xcb_connection_t* c = impl_->x.get();
  Reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!a) return fail("the window was closed", ErrorKind::NotFound);
  if (a->map_state != XCB_MAP_STATE_VIEWABLE) return std::optional<display::PixelRect>();
  Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  Reply<xcb_translate_coordinates_reply_t> t(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, impl_->x.root(), 0, 0), nullptr));
  if (!g || !t) return fail("the window was closed", ErrorKind::NotFound);
  const std::uint32_t border = g->border_width;
  const display::PixelRect frame{t->dst_x - static_cast<std::int32_t>(border),
                                 t->dst_y - static_cast<std::int32_t>(border), g->width + 2 * border,
                                 g->height + 2 * border};
  if (g->depth != 24 && g->depth != 32) {
    return fail(fmt::format("the window has depth {}; only 24 and 32 are read", g->depth));
  }
  if (impl_->composite_available) {
    // The window keeps a pixmap of its own from now on, so what lies on top
    // of it never shows in its picture.
    if (impl_->windows_redirected.insert(window).second) {
      Reply<xcb_generic_error_t> refused(xcb_request_check(
          c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
      // A window given a pixmap just now holds only what was visible of it;
      // the server asks its program to draw the parts that lay under other
      // windows, which takes the program a moment. (Under a compositing
      // manager the window has its pixmap already and nothing changes.)
      if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    Reply<xcb_generic_error_t> err(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
    if (!err) {
      Status read = impl_->read_drawable(pixmap, 0, 0, static_cast<std::uint16_t>(frame.width),
                                         static_cast<std::uint16_t>(frame.height), out);
      xcb_free_pixmap(c, pixmap);
      PV_TRY(std::move(read));
      for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
      return std::optional(frame);
    }
  }
  // Without Composite: what the screen shows inside the window's frame.
  const std::int64_t left = std::max<std::int64_t>(frame.x, 0), top = std::max<std::int64_t>(frame.y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{frame.x} + frame.width, desktop_width());
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{frame.y} + frame.height, desktop_height());
  if (right - left < 1 || bottom - top < 1) return std::optional<display::PixelRect>();
  const display::PixelRect visible{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
  PV_TRY(grab(visible, out));
  return std::optional(visible);
}

bool ScreenGrabber::last_grab_composed() const { return impl_ && impl_->last_composed; }

void ScreenGrabber::leave_out_desktop_icons(bool on) {
  if (impl_) impl_->leave_out_desktop = on;
}

bool desktop_icons_shown() {
  if (!desktop_icons_can_be_left_out()) return false;
  auto x = x11::Connection::open();
  if (!x) return false;
  return !x11::desktop_windows(*x, x11::top_level_windows(*x, XCB_ATOM_NONE, true)).empty();
}

bool desktop_icons_can_be_left_out() { return !pictures_from_stream(); }

Status screen_capture_supported() {
  PV_TRY_ASSIGN(auto grabber, ScreenGrabber::open());
  (void)grabber;
  return ok();
}

}  // namespace palvoro::platform::screen
