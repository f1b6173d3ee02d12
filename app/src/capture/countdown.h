#pragma once
// The countdown before a recording: a dial in the middle of the recorded
// display with the seconds left and a ring that empties once a second, or
// "Starting…" while the recorder gets ready. A press or Return asks to start
// at once, Escape to cancel; the program decides and closes it.

#include <chrono>
#include <memory>

#include "app/src/capture/countdown_look.h"
#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"

namespace palvoro::countdown {

using Clock = std::chrono::steady_clock;

inline constexpr double kWidth = 280;
inline constexpr double kHeight = 300;

struct CountdownState {
  Clock::time_point deadline;
  Clock::duration duration{};
  bool starting = false;
  bool esc_goes_back = false;
};

class CountdownView : public PanelView {
 public:
  explicit CountdownView(std::shared_ptr<CountdownState> state) : state_(std::move(state)) {}
  void draw(Frame& frame) override;
  bool on_key(const KeyEvent& event, ViewResponse& response) override;
  bool on_press(double x, double y, std::uint32_t clicks, ViewResponse& response) override;

 private:
  std::shared_ptr<CountdownState> state_;
};

// Paints the dial for a state at `now` (the view's draw).
void paint(Frame& frame, const CountdownState& state, Clock::time_point now);

Rect frame_on(const Display& display);
// Creates the countdown (not shown; the program shows it activated).
PanelWindow<CountdownState> open(const Display& display, Clock::duration duration);
void restart(const PanelWindow<CountdownState>& w, Clock::duration duration);
void restart_going_back(const PanelWindow<CountdownState>& w, Clock::duration duration);

}  // namespace palvoro::countdown
