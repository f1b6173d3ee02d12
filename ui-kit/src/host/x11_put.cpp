// Pixels put on a window straight over its X connection, for windows whose
// frames are drawn on the processor: their swap sends the whole window over
// the same connection, and a frame that changed a corner need send only
// that. Kept apart: the X headers' macros would clash with the kit's names.

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace palvoro::ui_kit {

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

}  // namespace palvoro::ui_kit
