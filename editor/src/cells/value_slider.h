#pragma once
// The value slider the editor's cells and sheets draw: a rail with a thumb
// (dragged, or moved with the arrow keys), a dot at the reset value
// (double-click returns to it) and the numeric box beside it. Values that
// are not finite or lie outside the range are shown clamped and never
// written back unless the person moves the slider.

#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::cells {

struct SliderSpec {
  double min = 0;
  double max = 1;
  std::optional<double> step;
  unsigned decimals = 0;
  std::string suffix;
  std::optional<double> reset;
  float width = 200;      // rail and box together; the cell's width when larger
  float box_width = 60;
  bool show_box = true;
  std::string label;  // the accessibility name (the row's label)
  bool reads_as_percent = false;  // a reader hears 1.0 as "100 %"
};

// The value shown for a bound value: clamped into the range, 0 clamped for
// NaN (the range's lower end).
double shown_value(const SliderSpec& spec, double value);

// Draws the slider over `value`; `changed` is set in the frame the person
// moved it, and only then is `value` written.
ui_kit::Response value_slider(ui_kit::Ui& ui, const SliderSpec& spec, double& value);

// A speed slider (0.1× to 24×) with its number box, `width` wide with a
// `box_width` box, over `current`. A drag shows its value as it goes and
// is chosen once, when it ends, so that it is one step (`dragging` keeps
// the drag's value between frames); a step by the keys or the box is chosen
// at once.
struct SpeedChoice {
  ui_kit::Response response;
  std::optional<double> chosen;
};
SpeedChoice speed_slider(ui_kit::Ui& ui, float width, float box_width, double current,
                         std::optional<double>& dragging);

// A level slider over 0..1, 84 px wide without a number box, whose hover
// text is `tip` (also its accessibility name).
ui_kit::Response slider_with_tip(ui_kit::Ui& ui, double& value, std::string_view tip);
// A volume slider over 0..1.5, 110 px wide without a number box, heard as a
// percent ("100 %"); greyed out and deaf to the pointer while `disabled`
// holds.
ui_kit::Response enabled_slider_with_tip(ui_kit::Ui& ui, double& value, std::string_view tip, bool disabled);

}  // namespace palvoro::cells
