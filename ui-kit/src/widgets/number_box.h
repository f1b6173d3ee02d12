// The framed single-number input: a 28-point rounded box around the numeric
// field, with a unit suffix and decimals and drag speed chosen from the
// value's range; and the small labelled wrappers its callers use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct NumberBox {
  float* value = nullptr;
  std::optional<std::pair<float, float>> range;
  std::optional<std::string> suffix;
  std::optional<std::string> label;
  // The accessibility name alone, not shown (the labelled forms below).
  std::optional<std::string> access_label;
  std::optional<unsigned> decimals;
  std::optional<double> speed;
  std::optional<double> step;
  float width = 84;  // not finite: the whole available width

  NumberBox(float& v, std::optional<std::pair<float, float>> r) : value(&v), range(std::move(r)) {}
};

// What the box hands the numeric field: interval, decimals and speed.
struct NumberBoxSettings {
  double min, max;
  unsigned decimals;
  double speed;
};
NumberBoxSettings number_box_settings(const NumberBox& box);

Response number_box_ui(NumberBox box, Ui& ui);
inline Response number_box(Ui& ui, NumberBox box) { return number_box_ui(std::move(box), ui); }

// 0..100 with "%" and no decimals.
Response percent_box(Ui& ui, const std::string& label, float& value, float width);

namespace gradient {
// −360..360 with "°", no decimals, 72 wide.
void angle_box(Ui& ui, const std::string& label, float& value);
}  // namespace gradient

}  // namespace palvoro::ui_kit
