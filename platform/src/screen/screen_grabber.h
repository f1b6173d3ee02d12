#pragma once
// Copies of what the screen shows: a rectangle of the desktop, in physical
// pixels, as packed BGRA (four bytes a pixel, blue first, alpha 255, rows of
// width × 4 bytes without padding).
//
// On Linux this reads the root window of the X display named by DISPLAY,
// through a shared-memory segment (MIT-SHM) when the server offers one and
// through the ordinary image request otherwise.

#include <cstdint>
#include <memory>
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

 private:
  struct Impl;
  explicit ScreenGrabber(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether this machine can record its screen at all: fails with the reason
// when it cannot.
Status screen_capture_supported();

}  // namespace palvoro::platform::screen
