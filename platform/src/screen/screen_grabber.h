#pragma once
// Copies of what the screen shows: a rectangle of the desktop, in physical
// pixels, as packed BGRA (four bytes a pixel, blue first, alpha 255, rows of
// width × 4 bytes without padding).
//
// On Linux this reads the root window of the X display named by DISPLAY,
// through a shared-memory segment (MIT-SHM) when the server offers one and
// through the ordinary image request otherwise. Where a window marked as left
// out of captures (capture_exclusion.h) is shown, the picture is composed
// from the other windows' own pixmaps (Composite), so the marked window does
// not show; the plain grab serves whenever no marked window is shown.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "platform/src/display/monitors.h"

namespace palvoro::platform::screen {

class ScreenGrabber {
 public:
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // Connects to the display server. Fails when it cannot be reached or its
  // pixel format is not one this grabber reads.
  static Result<std::unique_ptr<ScreenGrabber>> open();

  // The size of the whole desktop in pixels.
  std::uint32_t desktop_width() const;
  std::uint32_t desktop_height() const;
  // Whether grabs go through shared memory.
  bool uses_shared_memory() const;

  // Copies `rect` into `out` (resized to width × height × 4). The rectangle
  // must lie inside the desktop and be at least 1 × 1; anything else is
  // refused, not clipped, so that callers see the size they asked for.
  Status grab(const display::PixelRect& rect, std::vector<std::uint8_t>& out);

  // Copies the window's own picture (border included) into `out`, whatever
  // lies on top of it and wherever it lies on the desktop, and gives the
  // rectangle of the desktop the picture shows (the window's frame; only its
  // part on the screen when the server cannot keep window pixmaps). Nothing
  // while the window is hidden; a window that no longer exists fails with
  // ErrorKind::NotFound.
  Result<std::optional<display::PixelRect>> grab_window(std::uint32_t window, std::vector<std::uint8_t>& out);

  // Whether the last `grab` was composed around marked windows.
  bool last_grab_composed() const;

 private:
  struct Impl;
  explicit ScreenGrabber(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether this machine can record its screen at all: fails with the reason
// when it cannot.
Status screen_capture_supported();

}  // namespace palvoro::platform::screen
