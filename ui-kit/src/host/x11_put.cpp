// Pixels put on a window straight over its X connection, or through memory
// shared with a server on this machine, for windows whose
// frames are drawn on the processor: their swap sends the whole window over
// the same connection, and a frame that changed a corner need send only
// that. Kept apart: the X headers' macros would clash with the kit's names.

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>
#include <cstdint>

namespace palvoro::ui_kit {

namespace {

// Errors the server answers while a segment is being attached (a server on
// another machine cannot reach it): noted, not fatal.
bool g_attach_refused = false;
int note_attach_error(Display*, XErrorEvent*) {
  g_attach_refused = true;
  return 0;
}

// Has the server map the segment (read only); false when it refused.
bool attach_to_server(Display* display, XShmSegmentInfo& info) {
  info.readOnly = True;
  XSync(display, False);
  g_attach_refused = false;
  auto* previous = XSetErrorHandler(note_attach_error);
  const bool attached = XShmAttach(display, &info) && (XSync(display, False), !g_attach_refused);
  XSetErrorHandler(previous);
  return attached;
}

}  // namespace

// A memory segment shared with the X server: pixels written into it are
// put on a window without travelling over the connection.
struct SharedPixels {
  XShmSegmentInfo info{};
  std::size_t bytes = 0;
  bool puts_pending = false;  // the server may still be reading
  bool owns_memory = true;    // made here (else only attached to the server here)
};

namespace {

// Puts the width × height part at (src_x, src_y) of the image_width ×
// image_height image at `data` in the segment on the window at (x, y).
bool put_segment_image(SharedPixels* shared, Display* display, unsigned long window, void* visual, char* data,
                       int image_width, int image_height, int src_x, int src_y, int x, int y, int width, int height) {
  XImage* image = XShmCreateImage(display, static_cast<Visual*>(visual), 24, ZPixmap, data, &shared->info,
                                  unsigned(image_width), unsigned(image_height));
  if (!image) return false;
  const GC gc = XCreateGC(display, window, 0, nullptr);
  const bool sent = XShmPutImage(display, window, gc, image, src_x, src_y, x, y, unsigned(width), unsigned(height), False);
  XFreeGC(display, gc);
  image->data = nullptr;  // the segment's
  XDestroyImage(image);
  XFlush(display);
  shared->puts_pending = shared->puts_pending || sent;
  return sent;
}

}  // namespace

SharedPixels* open_shared_pixels(void* display_handle, std::size_t bytes) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || bytes == 0 || !XShmQueryExtension(display)) return nullptr;
  auto* shared = new SharedPixels;
  shared->bytes = bytes;
  shared->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shared->info.shmid < 0) {
    delete shared;
    return nullptr;
  }
  void* at = shmat(shared->info.shmid, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(shared->info.shmid, IPC_RMID, nullptr);
    delete shared;
    return nullptr;
  }
  shared->info.shmaddr = static_cast<char*>(at);
  const bool attached = attach_to_server(display, shared->info);
  // Gone once both sides let go of it, whatever happens to the program.
  shmctl(shared->info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(shared->info.shmaddr);
    delete shared;
    return nullptr;
  }
  return shared;
}

SharedPixels* attach_shared_pixels(void* display_handle, int segment, std::uint8_t* data, std::size_t bytes) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || segment < 0 || !data || bytes == 0 || !XShmQueryExtension(display)) return nullptr;
  auto* shared = new SharedPixels;
  shared->bytes = bytes;
  shared->owns_memory = false;
  shared->info.shmid = segment;
  shared->info.shmaddr = reinterpret_cast<char*>(data);
  const bool attached = attach_to_server(display, shared->info);
  if (!attached) {
    delete shared;
    return nullptr;
  }
  return shared;
}

std::uint8_t* shared_pixels_data(SharedPixels* shared) {
  return shared ? reinterpret_cast<std::uint8_t*>(shared->info.shmaddr) : nullptr;
}

std::size_t shared_pixels_bytes(const SharedPixels* shared) { return shared ? shared->bytes : 0; }

void wait_for_shared_puts(SharedPixels* shared, void* display_handle, bool more) {
  if (!(shared && shared->puts_pending) && !more) return;
  XSync(static_cast<Display*>(display_handle), False);
  if (shared) shared->puts_pending = false;
}

bool put_shared_part(SharedPixels* shared, void* display_handle, unsigned long window, void* visual, int image_width,
                     int image_height, int src_x, int src_y, int x, int y, int width, int height) {
  auto* display = static_cast<Display*>(display_handle);
  if (!shared || !display || !window || !visual || width <= 0 || height <= 0 || src_x < 0 || src_y < 0 ||
      src_x + width > image_width || src_y + height > image_height)
    return false;
  if (shared->bytes < std::size_t(image_width) * std::size_t(image_height) * 4) return false;
  return put_segment_image(shared, display, window, visual, shared->info.shmaddr, image_width, image_height, src_x,
                           src_y, x, y, width, height);
}

bool put_shared_pixels(SharedPixels* shared, void* display_handle, unsigned long window, void* visual,
                       std::size_t offset, int x, int y, int width, int height) {
  auto* display = static_cast<Display*>(display_handle);
  if (!shared || !display || !window || !visual || width <= 0 || height <= 0) return false;
  if (offset > shared->bytes || shared->bytes - offset < std::size_t(width) * std::size_t(height) * 4) return false;
  return put_segment_image(shared, display, window, visual, shared->info.shmaddr + offset, width, height, 0, 0, x, y,
                           width, height);
}

void close_shared_pixels(SharedPixels* shared, void* display_handle) {
  if (!shared) return;
  auto* display = static_cast<Display*>(display_handle);
  if (display) {
    XShmDetach(display, &shared->info);
    XSync(display, False);
  }
  if (shared->owns_memory) shmdt(shared->info.shmaddr);
  delete shared;
}

void* x_bgrx_visual(void* display_handle, unsigned long window) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || !window) return nullptr;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || !a.visual) return nullptr;
  // 8-bit channels in 32-bit pixels, blue first in memory: the bytes
  // OpenGL reads back as BGRA.
  if (a.depth != 24 || a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
      a.visual->blue_mask != 0xFF || ImageByteOrder(display) != LSBFirst)
    return nullptr;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool ok = false;
  for (int i = 0; i < count; ++i) ok = ok || (formats[i].depth == 24 && formats[i].bits_per_pixel == 32);
  if (formats) XFree(formats);
  return ok ? a.visual : nullptr;
}

bool put_x_pixels(void* display_handle, unsigned long window, void* visual, int x, int y, int width, int height,
                  std::uint8_t* bgrx) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || !window || !visual || width <= 0 || height <= 0 || !bgrx) return false;
  XImage* image = XCreateImage(display, static_cast<Visual*>(visual), 24, ZPixmap, 0, reinterpret_cast<char*>(bgrx),
                               unsigned(width), unsigned(height), 32, width * 4);
  if (!image) return false;
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XPutImage(display, window, gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
  XFreeGC(display, gc);
  image->data = nullptr;  // the caller's
  XDestroyImage(image);
  XFlush(display);
  return true;
}

bool x_frame_extents(void* display_handle, unsigned long window, int extents[4]) {
  auto* display = static_cast<Display*>(display_handle);
  extents[0] = extents[1] = extents[2] = extents[3] = 0;
  if (!display || !window) return false;
  const Atom name = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
  if (name == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, name, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                       &after, &data) == Success;
  const bool whole = read && data && type == XA_CARDINAL && format == 32 && count == 4;
  if (whole) {
    const auto* values = reinterpret_cast<const long*>(data);  // 32-bit items come as longs
    for (int i = 0; i < 4; ++i) extents[i] = int(values[i]);
  }
  if (data) XFree(data);
  return whole;
}

// The colour the X server fills the window with wherever it has no frame of
// ours yet (a window just mapped, a part just uncovered), instead of black
// or what lay there before. Only for a 24-bit true-colour window.
void set_x_background(void* display_handle, unsigned long window, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || !window) return;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || !a.visual || a.visual->c_class != TrueColor) return;
  const auto channel = [](unsigned long mask, std::uint8_t v) -> unsigned long {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return ((v * max + 127) / 255) << shift;
  };
  XSetWindowBackground(display, window,
                       channel(a.visual->red_mask, r) | channel(a.visual->green_mask, g) | channel(a.visual->blue_mask, b));
  XFlush(display);
}

// Maps the window, which also brings a minimised one back (the window
// manager answers the map request of a window it keeps in the taskbar), and
// returns at once: nothing here waits for the window to show, since some
// window managers never tell a window brought back that it became visible.
void map_x_window(void* display_handle, unsigned long window) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || !window) return;
  XMapWindow(display, window);
  XFlush(display);
}

unsigned long x_keysym(void* display_handle, unsigned keycode, unsigned state) {
  auto* display = static_cast<Display*>(display_handle);
  if (!display || keycode > 255) return 0;
  unsigned used = 0;
  KeySym sym = NoSymbol;
  // The keyboard's own levels: Shift, Caps Lock and, on the keypad, Num Lock.
  if (!XkbLookupKeySym(display, KeyCode(keycode), state, &used, &sym)) return 0;
  return sym;
}

}  // namespace palvoro::ui_kit
