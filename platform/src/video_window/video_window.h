#pragma once
// A window of its own for a playing video: a managed desktop window that
// stays above the other windows (in the bottom-right corner of the work
// area, 480 × 270 inside, the whole frame 24 pixels from the corner), can go
// full screen, and shows the video's pictures letterboxed on black. It runs
// on its own thread, named by the caller, with its own connection to the
// display: every 15 ms it asks for a newer picture and puts it.
//
// A click toggles playback, a double click full screen, Escape leaves full
// screen, and closing the window only hides it (leaving full screen first):
// the video goes on playing.
//
// The X11 back end is in platform/src/linux/x11_video_window.cpp.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/owned_thread.h"

namespace palvoro::platform::video_window {

// One picture: RGBA, alpha 255, rows top first.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
};

class Window {
 public:
  struct Callbacks {
    // Copies a newer picture into `out`; false when there is none.
    std::function<bool(Picture& out)> take_frame;
    std::function<void()> toggle_play;
  };

  // Makes the window titled `title` (not shown) and starts its thread
  // `thread_name`. Fails without a display.
  static Result<std::unique_ptr<Window>> open(const std::string& title, const std::string& thread_name,
                                              Callbacks callbacks);
  // Destroys the window and ends the thread.
  ~Window();

  void show(bool full_screen);
  void hide();
  bool visible() const { return visible_.load(); }
  bool full_screen() const { return full_screen_.load(); }
  std::uint32_t window_id() const { return window_; }

  // Where a frame of `fw` × `fh` goes in a client area of `cw` × `ch`: kept
  // in aspect and centred (x, y, width, height).
  struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
  };
  static Placement letterbox(int cw, int ch, std::uint32_t fw, std::uint32_t fh);

  struct Impl;

 private:
  Window() = default;
  void run(const CancelFlag& stop);

  std::unique_ptr<Impl> impl_;
  std::uint32_t window_ = 0;
  std::atomic<bool> visible_{false};
  std::atomic<bool> full_screen_{false};
  OwnedThread thread_;
};

}  // namespace palvoro::platform::video_window
