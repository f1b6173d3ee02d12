#pragma once
// The tour video: played from a file or an https address, shown either
// inside a kit screen (the guide's tour page draws the newest frame as the
// picture "tour-video", with its own controls) or in a window of its own,
// "Palvoro tour", that floats above the other windows in the bottom-right
// corner of the work area, can go full screen and keeps playing while the
// person tries the program.
//
// A "tour-decode" thread demuxes and decodes ahead of the clock, scaling
// pictures to at most 1920 pixels wide and converting sound to the output's
// 48 kHz stereo; a "tour-sound" thread feeds the sound output. The player's
// own clock (a position, a rate and the instant it was last set) decides
// which frame shows and which sound plays. The tour window is the
// platform's video window on its own "tour-window" thread. Everything else
// runs on the UI thread; the media threads only wake the GUI.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct TourStatus {
  bool has_duration = false;  // the source reports a positive finite duration
  double duration = 0;        // seconds
  double position = 0;        // seconds, never negative
  float rate = 1;
  bool playing = false;       // not paused and not ended
  bool buffering = false;     // playing while the next frame is not decoded yet, or seeking
  bool window_visible = false;
  std::uint8_t load_state = 0;  // 0 loading, 1 ready, 2 failed (wins over the others)
  friend bool operator==(const TourStatus&, const TourStatus&) = default;
};

// The frame last copied for showing: RGBA with alpha 255, rows top first.
struct TourFrame {
  bool has_frame = false;
  double time = -1;  // presentation time, seconds
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
};

class TourPlayer {
 public:
  struct Core;

  TourPlayer(TourPlayer&&) noexcept;
  TourPlayer& operator=(TourPlayer&&) noexcept;
  // Pauses, destroys the window and ends the media threads.
  ~TourPlayer();

  // Starts loading `url` (a file path or an address). An error only when
  // nothing could be started; a source that cannot be read is reported
  // later as the failed load state.
  static Result<TourPlayer> open(const std::string& url);

  // Plays at the stored rate; at (or within 0.25 s of) the end it starts
  // again from 0.
  void play();
  void pause();
  // Moves to max(seconds, 0).
  void seek(double seconds);
  // Stores the rate and plays at it from now on.
  void set_rate(float rate);
  TourStatus status() const;

  // Called by the media threads whenever there is news for the GUI (a frame,
  // the end, a failure); may be called from any thread.
  void set_wake(std::function<void()> wake);

  // Once per GUI frame while the tour page shows: uploads a new frame as the
  // picture "tour-video" and paints it into `rect` (points) with the two top
  // corners rounded by 12 points; paints nothing while the window shows the
  // video. While playing it asks the host to repaint.
  void draw(ui_kit::Ui& ui, ui_kit::Rect rect);

  // Copies the frame that the clock has reached when it is newer than the
  // one held: true when a new frame was copied.
  Result<bool> grab_frame();
  const TourFrame& frame() const;

  // Pops the video out into the tour window (made on first use), windowed
  // or full screen, and plays.
  void show_window(bool full_screen);
  // Brings the video back into the GUI: leaves full screen and hides the
  // window when it shows.
  void hide_window();

  // The size a picture of `width` × `height` is decoded at: at most 1920
  // wide, the height scaled with it and made even.
  static std::pair<std::uint32_t, std::uint32_t> frame_size(std::uint32_t width, std::uint32_t height);

 private:
  TourPlayer() = default;
  std::shared_ptr<Core> core_;  // shared with its loops, which end behind it
};

}  // namespace palvoro
