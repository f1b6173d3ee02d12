#pragma once
// The finishing panel: "Finishing recording" with the current step and a
// bar while a stopped recording is saved and made into a project, then
// "Ready". It has no buttons; the recording pump advances and closes it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/src/native/canvas.h"
#include "app/src/native/displays.h"
#include "app/src/native/panel.h"

namespace palvoro::finishing {

inline constexpr double kWidth = 340;
inline constexpr double kHeight = 84;

struct FinishingState {
  std::optional<double> fixed_fraction;  // set: the bar stands at it and the spinner stops
  double frozen_angle = 0;               // the spinner's start angle once stopped
  std::chrono::steady_clock::time_point stage_at = std::chrono::steady_clock::now();
  std::uint8_t stage = 0;  // 0 saving, 1 making the project, 2 opening, 3 ready
};

// The step's line under the title and its share of the bar.
struct Step {
  const char* line;
  double from;
  double to;
};
Step step(std::uint8_t stage);

// The bar's target for a state: without a fixed fraction it eases to 90% of
// the step's range over two seconds, so it moves while the step runs.
double target_fraction(const FinishingState& state, std::chrono::steady_clock::time_point now);

class FinishingView : public PanelView {
 public:
  explicit FinishingView(std::shared_ptr<FinishingState> state) : state_(std::move(state)) {}
  void draw(Frame& frame) override;

 private:
  std::shared_ptr<FinishingState> state_;
};

void paint(Frame& frame, const FinishingState& state, std::chrono::steady_clock::time_point now);

// Centred at the top of the display, 28 points below its edge.
Rect panel_frame(const Display& display);
// Creates the panel at step 0 (not shown; the program shows it inactive).
PanelWindow<FinishingState> open(const Display& display);
}  // namespace palvoro::finishing
