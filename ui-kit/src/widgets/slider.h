#pragma once
// The kit's horizontal value slider: a rail with a filled part and a round
// knob, a dot at the default value and a box at the right end in which the
// number can be scrubbed or typed. Pressed away from the knob it jumps
// there; dragged it moves relative to where the drag began (finer with
// Alt); the arrow keys step it (Shift ten times larger, Alt ten times
// finer), Page Up and Down by ten steps, Home and End to its ends; a
// double-click returns it to its default. Every new value is
// snapped to the step and clamped to the range.
//
// It binds one of three value types: a double, a float (widened for the
// arithmetic, rounded back) or an unsigned 32-bit integer (whole numbers,
// step 1 unless given, clamped and truncated when written back).

#include <cstdint>
#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/numeric.h"

namespace palvoro::slider {

struct SliderSpec {
  std::optional<double> default_value;  // dot under the rail; double-click resets to it
  std::optional<double> step;           // values snap to min + k × step
  std::optional<unsigned> decimals;     // in the box; from the step or range when absent
  std::optional<std::string> suffix;    // after the number in the box
  std::optional<float> width;           // the whole slider (at least 80); the available width when absent
  double min = 0;
  double max = 1;
  // The bound value: exactly one of the three.
  double* value = nullptr;
  float* value_f32 = nullptr;
  std::uint32_t* value_u32 = nullptr;
  float pill_width = 60;
  bool show_pill = true;
  std::string label;  // the accessible name (its row's label)
  // The number written out, shared with a caller that shows it too.
  ui_kit::numeric::ValueText* value_text = nullptr;
  // A reader hears the value as a percent of 1 ("100 %" for 1.0), where
  // the bare number would mean nothing (a volume).
  bool reads_as_percent = false;
};

// What a reader hears of a value that `reads_as_percent`.
std::string percent_words(double value);

// The decimals shown when the slider names none: enough for its step or
// range; none for whole numbers.
unsigned derived_decimals(const SliderSpec& params);
// The snapping of every new value.
double snap(const SliderSpec& params, double x);

// Draws the slider and handles its input; the response of the rail, marked
// changed when the bound value was written. A bound value that is not a
// number is drawn at the left end and left as it is until the person moves
// the slider.
ui_kit::Response show(const SliderSpec& params, ui_kit::Ui& ui);

}  // namespace palvoro::slider
