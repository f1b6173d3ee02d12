#pragma once
// The settings' horizontal slider: a rail with a filled part and a round
// knob, a dot at the default value and a pill at the right end in which the
// number can be scrubbed or typed. Every new value is snapped to the step
// and the range.

#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro::slider {

struct SliderSpec {
  std::optional<double> default_value;  // dot under the rail; double-click resets to it
  std::optional<double> step;           // values snap to min + k × step
  std::optional<unsigned> decimals;     // in the pill; from the step or range when absent
  std::optional<std::string> suffix;    // after the number in the pill
  std::optional<float> width;           // the whole slider; the available width when absent
  double min = 0;
  double max = 1;
  double* value = nullptr;
  float pill_width = 60;
  bool show_pill = true;
};

// The decimals shown when the slider names none: enough for its step or range.
unsigned derived_decimals(const SliderSpec& params);
// The snapping of every new value.
double snap(const SliderSpec& params, double x);

// Draws the slider and handles its input; the response of the rail, marked
// changed when the value was written.
ui_kit::Response show(const SliderSpec& params, ui_kit::Ui& ui);

}  // namespace palvoro::slider
