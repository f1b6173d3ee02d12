#pragma once
// The tour's own window, "Palvoro tour": a managed X window that stays above
// the other windows (in the bottom-right corner of the work area, 480 × 270
// inside), can go full screen, and shows the tour's frames letterboxed on
// black. It runs on its own thread "tour-window" with its own connection:
// every 15 ms it takes a newer frame from the player and puts it.
//
// A click toggles playback, a double click full screen, Escape leaves full
// screen, and closing the window only hides it (leaving full screen first):
// the video goes on playing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/src/native/tour_player.h"
#include "base/src/error.h"
#include "base/src/thread.h"

namespace palvoro {

class TourWindow {
 public:
  struct Callbacks {
    // Copies a newer frame into `out`; false when there is none.
    std::function<bool(TourFrame& out)> take_frame;
    std::function<void()> toggle_play;
  };

  // Makes the window (not shown) and starts its thread. Fails without an X
  // display.
  static Result<std::unique_ptr<TourWindow>> open(Callbacks callbacks);
  // Destroys the window and ends the thread.
  ~TourWindow();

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
  TourWindow() = default;
  void run();

  std::unique_ptr<Impl> impl_;
  std::uint32_t window_ = 0;
  std::atomic<bool> visible_{false};
  std::atomic<bool> full_screen_{false};
  std::atomic<bool> stop_{false};
  Thread thread_;
};

}  // namespace palvoro
