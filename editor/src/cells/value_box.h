#pragma once
// The editor's compact numeric box: a 28-point rounded box with an optional
// leading label, the value and an optional unit, dragged or typed through the
// kit's numeric field. Crop mode's boxes and other panels use it.

#include <optional>
#include <string>
#include <utility>

#include "ui-kit/src/host/host.h"

namespace palvoro::value_box {

struct ValueBoxSpec {
  std::optional<double> speed;
  std::optional<double> step;
  std::optional<unsigned> decimals;
  std::optional<std::string> suffix;
  std::optional<std::string> label;
  std::optional<std::pair<double, double>> range;
  double* value = nullptr;
  float width = 80;  // not finite: the ui's available width
};

ValueBoxSpec label(ValueBoxSpec spec, std::string text);

// The range in order (unbounded when absent).
std::pair<double, double> ordered_range(const ValueBoxSpec& spec);
// The decimals and drag speed the box uses for a spec.
unsigned decimals_for(const ValueBoxSpec& spec);
double speed_for(const ValueBoxSpec& spec);

}  // namespace palvoro::value_box

namespace palvoro::slider {
// Draws the box and writes a changed value back; the field's response.
ui_kit::Response show_with_box(ui_kit::Ui& ui, value_box::ValueBoxSpec spec);
}  // namespace palvoro::slider
