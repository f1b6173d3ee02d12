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
//
// On a Wayland desktop no program may read the screen: a grabber opened
// with a CaptureRequest there takes its pictures from the stream the
// desktop grants (screen_stream.h) instead, the same calls serving both.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "platform/src/display/monitors.h"
#include "platform/src/screen/screen_stream.h"

namespace palvoro::platform::screen {

// What a recording grabs, for desktops where the person grants it.
struct CaptureRequest {
  StreamSource source = StreamSource::Monitor;
  bool pointer_in_pictures = false;
  std::string restore_token;
  const std::atomic<bool>* cancel = nullptr;
  bool with_input = false;  // the pointer and keyboard too (StreamRequest)
};

class ScreenGrabber {
 public:
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // Connects to the display server. Fails when it cannot be reached or its
  // pixel format is not one this grabber reads.
  static Result<std::unique_ptr<ScreenGrabber>> open();
  // For a recording: on a Wayland desktop, a grabber of the stream the
  // desktop grants for `request` (asking the person unless the restore
  // token still holds); elsewhere the same as open().
  static Result<std::unique_ptr<ScreenGrabber>> open(const CaptureRequest& request);
  // A grabber of the pictures a stream that already runs sends (the take's
  // own): nothing is asked of the desktop, and the stream goes on when the
  // grabber goes.
  static std::unique_ptr<ScreenGrabber> over(std::shared_ptr<ScreenStream> stream);

  // The size of the whole desktop in pixels.
  std::uint32_t desktop_width() const;
  std::uint32_t desktop_height() const;
  // Whether grabs go through shared memory.
  bool uses_shared_memory() const;

  // Copies `rect` into `out` (resized to width × height × 4). The rectangle
  // must lie inside the desktop and be at least 1 × 1; anything else is
  // refused, not clipped, so that callers see the size they asked for.
  Status grab(const display::PixelRect& rect, std::vector<std::uint8_t>& out);

  // Readies grabs of `rect` for a recording, before its first grab: from
  // now on every window keeps a picture of its own (X Composite), from which
  // the places of this program's windows are composed. A window's picture
  // begins as a copy of the screen, our windows over it included; without a
  // compositing manager the windows that lay under one of ours, or where
  // one was just unmapped, are asked to draw those parts again, and this
  // waits (at most a second) until each has. Nothing to do for a
  // desktop's stream.
  void prepare_grabs(const display::PixelRect& rect);

  // Copies the window's own picture (border included) into `out`, whatever
  // lies on top of it and wherever it lies on the desktop, and gives the
  // rectangle of the desktop the picture shows (the window's frame; only its
  // part on the screen when the server cannot keep window pixmaps). Nothing
  // while the window is hidden; a window that no longer exists fails with
  // ErrorKind::NotFound.
  Result<std::optional<display::PixelRect>> grab_window(std::uint32_t window, std::vector<std::uint8_t>& out);

  // Whether the last `grab` was composed around marked windows.
  bool last_grab_composed() const;

  // From now on `grab` leaves out the desktop's own window, where a file
  // manager draws the desktop's icons, and shows the desktop's wallpaper in
  // its place (or, with `on` false, shows it again). Only grabs of the
  // screen: a grabber over the desktop's stream shows what the desktop sends.
  void leave_out_desktop_icons(bool on);

  // The desktop's stream the pictures come from (Wayland); null when they
  // are read from the screen.
  std::shared_ptr<ScreenStream> stream() const;
  // Whether the last grab holds a picture newer than the one before; a
  // screen that is read is always taken as changed.
  bool last_grab_changed() const;

 private:
  struct Impl;
  struct Stream;
  explicit ScreenGrabber(std::unique_ptr<Impl> impl);
  explicit ScreenGrabber(std::shared_ptr<Stream> stream);
  Status grab_stream(const display::PixelRect& rect, std::vector<std::uint8_t>& out);
  Result<std::optional<display::PixelRect>> grab_stream_window(std::vector<std::uint8_t>& out);
  display::PixelRect stream_bounds() const;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Stream> stream_;
};

// Whether this desktop lets grabs leave its icons out at all: an X desktop
// does; one that sends recordings their pictures as a stream (Wayland)
// draws its icons into them itself.
bool desktop_icons_can_be_left_out();
// What the places that offer to hide the icons say where they cannot be.
inline constexpr std::string_view kDesktopIconsStayHere =
    "Not on this desktop: it hands Palvoro the screen with its icons drawn in.";
// Whether a window of the desktop's icons shows now, that grabs can leave
// out; false where they cannot (above) and on a desktop without one.
bool desktop_icons_shown();

// Whether this machine can record its screen at all: fails with the reason
// when it cannot.
Status screen_capture_supported();

}  // namespace palvoro::platform::screen
